/*
 * Brings the host to the state before a numbered frame and draws it from there. Model runs a
 * plug-in without pixels under the settings, Drivers condenses what decides its draws into a key,
 * and Use puts that key's line at the front of lines_. A draw then goes through BeginDraw, which
 * has Reach step cursor_ on from a checkpoint, and ends one Step further on. Reach and Keep work
 * on the front line, so Use must follow whatever changes the key.
 */
#include "frontend/time/film_timeline.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "shell/plugin.h"

namespace nitrate::frontend {

double MeantFilmRate(double rate) {
    if (!std::isfinite(rate)) return rate;
    const double whole = std::round(rate);
    if (std::abs(rate - whole) <= kFilmRateRounding) return whole;
    // 29.97 is 0.03 away from 30, so it is not taken as whole; 29.97 * 1.001 rounds to 30, and
    // 30000/1001 lies about 0.00003 from the rate, so that is returned.
    const double ntsc = std::round(rate * 1001.0 / 1000.0) * 1000.0 / 1001.0;
    return std::abs(rate - ntsc) <= kFilmRateRounding ? ntsc : rate;
}

std::optional<int64_t> FilmFrameAt(double seconds, double rate) {
    if (!std::isfinite(seconds) || seconds < 0.0 || seconds > kLongestFilm) return std::nullopt;
    if (!std::isfinite(rate) || rate <= 0.0 || rate > kFastestFilmRate) return std::nullopt;
    rate = MeantFilmRate(rate);
    // A millionth of a frame: far more than a time's rounding, far less
    // than any frame.
    return static_cast<int64_t>(std::floor(seconds * rate + 1e-6));
}

FilmTimeline::FilmTimeline(EffectHost& host, int32_t width, int32_t height, const EffectSettings& settings,
                           size_t checkpointBudget)
    : host_(host), width_(width), height_(height), model_(std::make_unique<Plugin>()),
      checkpointBudget_(checkpointBudget) {
    Model(settings);
    Use(Drivers());
}

FilmTimeline::~FilmTimeline() = default;

void FilmTimeline::Model(const EffectSettings& settings) {
    seed_ = settings.seed;
    everyDraw_ = settings.everyDraw;
    // As EffectHost starts its plug-in; without pixels the row functions
    // are never called.
    PluginInitialize(*model_, everyDraw_ ? "1" : "0", seed_, ScreenGeometry{width_, height_}, SimdLevel::Reference);
    if (!sequence_ || sequence_->seed() != seed_) sequence_ = std::make_unique<DrawSequence>(seed_);
    // Has to be saved before the set command below: Change resumes the host from this state when
    // the new settings do not start it afresh.
    seeded_ = SaveRunningState(*model_);
    const SpeckSheet& sheet = host_.sheet();
    PluginMessage(*model_, host_.sentCommand().c_str(), SpriteData{sheet.CellWidth(), sheet.image.height, sheet.cells});
}

FilmTimeline::DrawDrivers FilmTimeline::Drivers() const {
    DrawDrivers drivers{};
    drivers[0] = std::bit_cast<int32_t>(seed_);
    drivers[1] = everyDraw_ ? 1 : 0;
    drivers[2] = model_->weaveLevel;
    std::copy(std::begin(model_->scratchCounts.threshold), std::end(model_->scratchCounts.threshold), &drivers[3]);
    std::copy(std::begin(model_->speckCounts.threshold), std::end(model_->speckCounts.threshold), &drivers[11]);
    drivers[19] = model_->speckSprite.cells >= 1 ? 1 : 0;  // without cells, no placement is drawn
    // The double goes in bit for bit, as two halves, so film rates that differ at all get separate
    // lines.
    const auto film = std::bit_cast<std::array<int32_t, 2>>(rates_.film);
    drivers[20] = film[0];
    drivers[21] = film[1];
    drivers[22] = std::bit_cast<int32_t>(rates_.canvasNum);
    drivers[23] = std::bit_cast<int32_t>(rates_.canvasDen);
    return drivers;
}

void FilmTimeline::Use(const DrawDrivers& drivers) {
    cursor_ = {};
    drawn_ = {};
    const auto known = byDrivers_.find(drivers);
    if (known != byDrivers_.end()) {
        // Splicing moves the node without invalidating the iterator that byDrivers_ holds.
        lines_.splice(lines_.begin(), lines_, known->second);
        return;
    }
    Line line{drivers, {}};
    line.checkpoints.reserve(1);
    line.checkpoints.push_back(StartPosition(*model_, *sequence_));
    MakeRoom(BytesOf(line));  // a line's first checkpoint is always kept
    lines_.push_front(std::move(line));
    // Taken back if the index cannot hold it (memory ran out).
    struct Undo {
        std::list<Line>& lines;
        bool kept = false;
        ~Undo() {
            if (!kept) lines.pop_front();
        }
    } undo{lines_};
    byDrivers_.emplace(drivers, lines_.begin());
    undo.kept = true;
    // Counted last, so that a failed emplace leaves the total right once the line is taken back.
    checkpointBytes_ += BytesOf(lines_.front());
}

void FilmTimeline::Change(const EffectSettings& settings) {
    // A set command sent again acts as at a start: on the random state the
    // start leaves before it. The state before each frame is the line's.
    if (!host_.StartsAfresh(settings)) host_.Resume(seeded_);
    // Comes first, because Model reads the sent command and the sprite sheet back from the host.
    host_.Change(settings);
    Model(settings);
    Use(Drivers());
}

void FilmTimeline::ChangeRates(const DrawRates& rates) {
    rates_ = rates;
    Use(Drivers());
}

bool FilmTimeline::MakeRoom(size_t bytes) {
    // Drops lines from the back but never the front one, whose checkpoints Keep and Reach are
    // using; false means that what is left still does not fit.
    while (checkpointBytes_ + bytes > checkpointBudget_ && lines_.size() > 1) {
        checkpointBytes_ -= BytesOf(lines_.back());
        byDrivers_.erase(lines_.back().drivers);
        lines_.pop_back();
    }
    return checkpointBytes_ + bytes <= checkpointBudget_;
}

void FilmTimeline::Keep() {
    std::vector<FilmPosition>& checkpoints = lines_.front().checkpoints;
    // Checkpoints have no gaps, so entry k is the one before frame 64 * k: with two kept, frame
    // 128 is appended, while 64 is already there and 192 has to wait for 128.
    if (cursor_.frame % kCheckpointEvery != 0 ||
        static_cast<size_t>(cursor_.frame / kCheckpointEvery) != checkpoints.size()) {
        return;
    }
    if (checkpoints.size() == checkpoints.capacity()) {
        // Grown by doubling, as the vector would, but counted and bounded.
        const size_t capacity = 2 * checkpoints.capacity();
        const size_t more = (capacity - checkpoints.capacity()) * sizeof(FilmPosition);
        if (!MakeRoom(more)) return;  // frames further on are reached from the last one kept
        checkpoints.reserve(capacity);
        checkpointBytes_ += more;
    }
    checkpoints.push_back(cursor_.position);
}

bool FilmTimeline::Repeats(int64_t n) const {
    return rates_.film > 0.0 && FilmDrawAt(static_cast<uint64_t>(n), rates_.film, rates_.canvasNum, rates_.canvasDen).repeat;
}

void FilmTimeline::Step() {
    if (Repeats(cursor_.frame)) {
        StepRepeat(*model_, *sequence_, cursor_.position);
    } else {
        StepFrame(*model_, *sequence_, cursor_.position);
    }
    ++cursor_.frame;
}

const RunningState& FilmTimeline::Reach(int64_t n) {
    // Drawing moved the cursor on to n + 1; this lets the same frame be drawn again without going
    // back to a checkpoint.
    if (drawn_.frame == n) cursor_ = drawn_;
    const std::vector<FilmPosition>& checkpoints = lines_.front().checkpoints;
    const size_t nearest = std::min(static_cast<size_t>(n / kCheckpointEvery), checkpoints.size() - 1);
    const int64_t from = static_cast<int64_t>(nearest) * kCheckpointEvery;
    // With checkpoints at 0, 64 and 128 and n = 200, a cursor at 150 goes on from there; one at
    // 100 or 201 is put at 128 and takes 72 steps.
    if (cursor_.frame < from || cursor_.frame > n) cursor_ = {from, checkpoints[nearest]};
    for (;;) {
        Keep();
        if (cursor_.frame == n) return cursor_.position.state;
        Step();
    }
}

void FilmTimeline::BeginDraw(int64_t n) {
    Reach(n);
    drawn_ = cursor_;
    host_.Resume(cursor_.position.state);
    if (!Repeats(n)) host_.Tick();
}

void FilmTimeline::DrawRgba(int64_t n, const uint8_t* in, uint8_t* out) {
    BeginDraw(n);
    host_.DrawRgba(in, out);
    Step();  // on to the next frame, as playing on needs
}

void FilmTimeline::Plan(int64_t n, FramePlan& plan) {
    BeginDraw(n);
    host_.PlanFrame(plan);
    Step();
}

void FilmTimeline::Draw(int64_t n, uint8_t* rgb) {
    BeginDraw(n);
    host_.DrawInBands(rgb);
    Step();
}

}  // namespace nitrate::frontend
