// Writes the filter's locale file, en-US.ini, from the setting table: what
// OBS shows as the filter's name and as each property's label and help.
//   nitrate_obs_locale OUT.ini
#include <cstdio>
#include <fstream>

#include "obs/filter_rows.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUT.ini\n", argv[0]);
        return 2;
    }
    std::ofstream out(argv[1], std::ios::binary);
    out << nitrate::obs_film::LocaleFile();
    if (!out.flush()) {
        std::fprintf(stderr, "%s: cannot be written\n", argv[1]);
        return 1;
    }
    return 0;
}
