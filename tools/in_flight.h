#pragma once

#include <map>
#include <memory>
#include <mutex>

namespace nitrate::tool {

// Owns the items a TBB pipeline hands from stage to stage as plain pointers.
// A stage that throws cancels the pipeline with items still between stages;
// those are freed here, when the registry goes, instead of leaking.
template <typename Item>
class InFlight {
public:
    // Into the pipeline: the pointer to hand to the next stage.
    Item* Hold(std::unique_ptr<Item> item) {
        Item* raw = item.get();
        if (raw == nullptr) return nullptr;
        const std::lock_guard lock(mutex_);
        items_.emplace(raw, std::move(item));
        return raw;
    }

    // Out of it, at the last stage.
    std::unique_ptr<Item> Take(Item* raw) {
        const std::lock_guard lock(mutex_);
        const auto found = items_.find(raw);
        if (found == items_.end()) return nullptr;
        std::unique_ptr<Item> item = std::move(found->second);
        items_.erase(found);
        return item;
    }

private:
    std::mutex mutex_;
    std::map<Item*, std::unique_ptr<Item>> items_;
};

}  // namespace nitrate::tool
