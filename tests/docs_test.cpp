// The parts of the documentation made from the code: each must match what
// the code makes now. On a mismatch the test prints the text to put there.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "frontend/setting_doc.h"
#ifdef NITRATE_HAVE_FREI0R
#include "frei0r/editor_description.h"
#endif

namespace nitrate {
namespace {

std::string ReadText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The text between the line `begin` and the line `end`.
std::string Between(const std::string& text, const std::string& begin, const std::string& end) {
    const size_t from = text.find(begin + "\n");
    const size_t to = text.find(end + "\n");
    if (from == std::string::npos || to == std::string::npos || to < from) return "(markers not found)";
    return text.substr(from + begin.size() + 1, to - from - begin.size() - 1);
}

TEST(Docs, TheSettingsTableIsTheOneTheSettingTableMakes) {
    const std::string doc = ReadText(std::string(NITRATE_SOURCE_DIR) + "/docs/settings.md");
    EXPECT_EQ(Between(doc, "<!-- settings table: made from frontend/setting_table.cpp -->", "<!-- end of settings table -->"),
              frontend::SettingTableMarkdown());
}

#ifdef NITRATE_HAVE_FREI0R
TEST(Docs, TheFilterParametersAreTheModulesOwn) {
    const std::string doc = ReadText(std::string(NITRATE_SOURCE_DIR) + "/docs/frei0r.md");
    EXPECT_EQ(Between(doc, "<!-- parameters table: made from frei0r/filter_instance.cpp -->", "<!-- end of parameters table -->"),
              frei0r::ParameterTableMarkdown());
}
#endif

}  // namespace
}  // namespace nitrate
