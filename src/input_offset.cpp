// SPDX-License-Identifier: MIT
#include "input_offset.h"

#include <cstdio>
#include <iostream>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

bool standard_input_is_regular_file()
{
    struct stat status;
    return fstat(STDIN_FILENO, &status) == 0 && S_ISREG(status.st_mode);
}

// The offset in the file of the next byte in would have read.  libstdc++ reads ahead into the
// stream's own buffer and gives the position from it; libc++ gives none and reads through C's
// stdin, which knows its own position.
off_t consumed_offset(std::istream& in)
{
    const std::streamoff position = in.rdbuf()->pubseekoff(0, std::ios::cur, std::ios::in);
    if (position >= 0) return static_cast<off_t>(position);
    return ftello(stdin);
}

}  // namespace

void give_back_unread_input(std::istream& in)
{
    if (&in != &std::cin || !standard_input_is_regular_file()) return;
    const off_t offset = consumed_offset(in);
    if (offset < 0) return;
    // What C's stdin read ahead would be given back once more at exit, on top of this offset:
    // flushing it now gives it back here, before the offset is set.
    std::fflush(stdin);
    lseek(STDIN_FILENO, offset, SEEK_SET);
}
