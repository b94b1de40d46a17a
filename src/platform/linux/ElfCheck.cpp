// SPDX-License-Identifier: MIT
#include "platform/linux/ElfCheck.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace {

// Reads exactly `size` bytes at `offset`.
bool readAt(int fd, void* to, std::size_t size, off_t offset) {
    auto* bytes = static_cast<char*>(to);
    while (size > 0) {
        const ssize_t got = pread(fd, bytes, size, offset);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        bytes += got;
        size -= static_cast<std::size_t>(got);
        offset += got;
    }
    return true;
}

// Whether every range the program headers of an ELF file of this class name lies in the file.
template <class Header, class ProgramHeader> bool rangesInFile(int fd, std::uint64_t size) {
    Header header{};
    if (!readAt(fd, &header, sizeof header, 0))
        return false;
    if (header.e_phnum == 0)
        return true;
    if (header.e_phentsize < sizeof(ProgramHeader) || header.e_phoff > size ||
        std::uint64_t(header.e_phnum) * header.e_phentsize > size - header.e_phoff)
        return false;
    for (std::uint64_t i = 0; i < header.e_phnum; ++i) {
        ProgramHeader program{};
        if (!readAt(fd, &program, sizeof program, off_t(header.e_phoff + i * header.e_phentsize)))
            return false;
        // Written so that a range that wraps around counts as past the end too.
        if (program.p_offset > size || program.p_filesz > size - program.p_offset)
            return false;
    }
    return true;
}

} // namespace

// The loader maps the file by its program headers and dies of SIGBUS on a page past the end
// of a file that was cut short (a copy or an update that did not finish). So a shared object
// must hold every range its program headers name. What is no ELF file of this machine's byte
// order is left to the loader, which refuses it in words of its own.
bool wholeElfFile(const std::string& path, std::string& problem) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        problem = path + ": " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    unsigned char ident[EI_NIDENT] = {};
    bool whole = true;
    if (fstat(fd, &st) == 0 && readAt(fd, ident, sizeof ident, 0) &&
        std::memcmp(ident, ELFMAG, SELFMAG) == 0) {
        const bool little = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;
        const auto size = static_cast<std::uint64_t>(st.st_size);
        if (ident[EI_DATA] == (little ? ELFDATA2LSB : ELFDATA2MSB)) {
            if (ident[EI_CLASS] == ELFCLASS64)
                whole = rangesInFile<Elf64_Ehdr, Elf64_Phdr>(fd, size);
            else if (ident[EI_CLASS] == ELFCLASS32)
                whole = rangesInFile<Elf32_Ehdr, Elf32_Phdr>(fd, size);
        }
        if (!whole)
            problem = path + " is cut short (" + std::to_string(size) +
                      " bytes, less than its headers name)";
    }
    close(fd);
    return whole;
}
