// Loaded before a program (LD_PRELOAD), this puts the main thread's x87 unit in another
// precision and rounding before main runs, as a host program or a library could leave it; the
// exec that starts a process resets the mode, so nothing else can set it that early. The fields
// to set come from DAPPLEORB_FOREIGN_X87_FIELDS (the control word's bits 8 to 11, in
// hexadecimal). At exit the main thread's control word is written to the file
// DAPPLEORB_FOREIGN_X87_REPORT, so that a test sees that the mode took and stayed.
#include <cstdio>
#include <cstdlib>

namespace {

unsigned short controlWord() {
    unsigned short word = 0;
    __asm__ volatile("fnstcw %0" : "=m"(word) : : "memory");
    return word;
}

__attribute__((constructor)) void enterForeignMode() {
    const char* fields = std::getenv("DAPPLEORB_FOREIGN_X87_FIELDS");
    if (fields == nullptr) {
        return;
    }
    const auto word = static_cast<unsigned short>((controlWord() & ~0x0F00u) |
                                                  (std::strtoul(fields, nullptr, 16) & 0x0F00u));
    __asm__ volatile("fldcw %0" : : "m"(word) : "memory");
}

__attribute__((destructor)) void reportMode() {
    const char* path = std::getenv("DAPPLEORB_FOREIGN_X87_REPORT");
    if (path == nullptr) {
        return;
    }
    std::FILE* file = std::fopen(path, "w");
    if (file != nullptr) {
        std::fprintf(file, "%04x\n", controlWord());
        std::fclose(file);
    }
}

} // namespace
