// The parts of the documentation made from the code: each must match what
// the code makes now. On a mismatch the test prints the text to put there.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>

#include "frontend/settings/checks.h"
#include "frontend/settings/looks.h"
#include "tests/support/setting_doc.h"
#ifdef NITRATE_HAVE_FREI0R
#include "frei0r/editor_description.h"
#endif
#ifdef NITRATE_HAVE_OBS
#include "obs/filter_rows.h"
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
    EXPECT_EQ(Between(doc, "<!-- settings table: made from frontend/settings/setting_table.cpp -->", "<!-- end of settings table -->"),
              testing::SettingTableMarkdown());
}

TEST(Docs, TheLooksTableIsTheLooksOwn) {
    const std::string doc = ReadText(std::string(NITRATE_SOURCE_DIR) + "/docs/settings.md");
    EXPECT_EQ(Between(doc, "<!-- looks table: made from frontend/settings/looks.cpp -->", "<!-- end of looks table -->"),
              testing::LookTableMarkdown());
}

// The zip's README names the default set command and the sizes the effect
// runs on, as the code has them.
TEST(Docs, TheWindowsReadmeNamesTheDefaultsOfTheCode) {
    const std::string readme = ReadText(std::string(NITRATE_SOURCE_DIR) + "/packaging/README-windows.txt.in");
    EXPECT_NE(readme.find(std::string("\n       ") + frontend::FormatSetCommand(frontend::kDefaultValues) + "\n"), std::string::npos);
    std::string sizes = readme.substr(readme.find("The screen size"));
    std::replace(sizes.begin(), sizes.end(), '\n', ' ');
    EXPECT_NE(sizes.find("from " + frontend::SupportedSizes() + "."), std::string::npos) << sizes;
}

#ifdef NITRATE_HAVE_OBS
TEST(Docs, TheObsPropertiesAreTheFiltersOwn) {
    const std::string doc = ReadText(std::string(NITRATE_SOURCE_DIR) + "/docs/obs.md");
    EXPECT_EQ(Between(doc, "<!-- properties table: made from frontend/settings/setting_table.cpp and obs/filter_rows.cpp -->",
                      "<!-- end of properties table -->"),
              obs_film::PropertiesMarkdown());
}
#endif

#ifdef NITRATE_HAVE_FREI0R
TEST(Docs, TheFilterParametersAreTheModulesOwn) {
    const std::string doc = ReadText(std::string(NITRATE_SOURCE_DIR) + "/docs/frei0r.md");
    EXPECT_EQ(Between(doc, "<!-- parameters table: made from frontend/settings/setting_table.cpp and frei0r/parameters.cpp -->", "<!-- end of parameters table -->"),
              frei0r::ParameterTableMarkdown());
}
#endif

}  // namespace
}  // namespace nitrate
