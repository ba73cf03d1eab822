/*
 * Writes one resource pack's payloads into the engine folder. ExtractPack walks the pack table,
 * skips every target that already exists, finds the entry's payload by name without regard to
 * case, and writes the bytes through writeFile. Targets ending in ".exe" get mode 0755 and all
 * others 0644. It returns the version text on success, or null with errno set.
 */
#include "respack/PackWriter.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrova::packs {

namespace {

const Payload* find(std::span<const Payload> payloads, const char* resource)
{
    for (const Payload& p : payloads)
        if (strcasecmp(p.resource, resource) == 0) return &p;
    return nullptr;
}

bool endsWith(std::string_view text, std::string_view tail)
{
    return text.size() >= tail.size() &&
           strncasecmp(text.data() + text.size() - tail.size(), tail.data(), tail.size()) == 0;
}

// Writing a sibling ".part" file and renaming it means a failed write never leaves a partial
// target. On failure the part file is removed and errno is restored afterwards.
bool writeFile(const std::string& path, const unsigned char* data, size_t size, mode_t mode)
{
    const std::string part = path + ".part";
    const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        // A write of zero bytes would loop forever, so it is reported as ENOSPC.
        if (n <= 0) {
            const int saved = n < 0 ? errno : ENOSPC;
            ::close(fd);
            ::unlink(part.c_str());
            errno = saved;
            return false;
        }
        done += size_t(n);
    }
    // open's mode is reduced by the umask; fchmod then sets the exact mode.
    if (::fchmod(fd, mode) != 0 || ::close(fd) != 0 || ::rename(part.c_str(), path.c_str()) != 0) {
        const int saved = errno;
        ::unlink(part.c_str());
        errno = saved;
        return false;
    }
    return true;
}

} // namespace

const char* ExtractPack(const char* destination, std::span<const PackEntry> table,
                        std::span<const Payload> payloads, const char* version)
{
    if (!destination) {
        errno = EINVAL;
        return nullptr;
    }
    for (const PackEntry& entry : table) {
        // No separator is added here, so the destination must end with one.
        const std::string path = std::string(destination) + entry.target;
        struct stat info;
        // lstat counts a dangling symlink as present too.
        if (::lstat(path.c_str(), &info) == 0) continue; // present files are never refreshed
        const Payload* payload = find(payloads, entry.resource);
        if (!payload) {
            errno = ENOENT;
            return nullptr;
        }
        const mode_t mode = endsWith(entry.target, ".exe") ? 0755 : 0644;
        if (!writeFile(path, payload->begin, size_t(payload->end - payload->begin), mode))
            return nullptr;
    }
    return version;
}

} // namespace kestrova::packs
