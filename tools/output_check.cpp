#include "tools/output_check.h"

#include <sys/stat.h>
#include <unistd.h>

#include "tools/tool_error.h"

namespace nitrate::tool {

namespace {

// The same file: the same inode on the same device, so links and other
// spellings of a path are seen through.
bool SameFile(const struct stat& a, const std::string& path) {
    struct stat b {};
    return stat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

void CheckOutputSpares(const std::string& input, const std::string& output) {
    struct stat in {};
    if (stat(input.c_str(), &in) == 0) {
        if (SameFile(in, output)) {
            throw ToolError(output + ": is the input file itself; name another file to write");
        }
        if (SameFile(in, output + ".part")) {
            throw ToolError(output + ": its temporary " + output + ".part is the input file; rename the input or name "
                            "another output");
        }
    }
    struct stat out {};
    if (stat(output.c_str(), &out) != 0) return;
    // Even where the tool may write anyway (run by root), a file without any
    // write permission was made read-only on purpose.
    const bool readOnly = access(output.c_str(), W_OK) != 0 || (out.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
    if (S_ISREG(out.st_mode) && readOnly) {
        throw ToolError(output + ": is read-only; make it writable (chmod u+w) or name another file");
    }
}

}  // namespace nitrate::tool
