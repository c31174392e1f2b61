/*
 * Replaces a file's contents by writing a temporary file beside it and renaming it over the
 * target, and reads a whole file into a string. WriteFileAtomically first resolves symbolic links,
 * checks any existing target, creates a uniquely named temporary with O_EXCL, copies the old
 * permission bits, writes, closes and renames; any failure removes the temporary. Both public
 * functions report through SetError and clear *error on success. tempCounter is shared by every
 * call in the process, so temporaries made by concurrent writers get different names.
 */
#include "core/store/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace kestrix {

namespace {

// A null error pointer means the caller wants no message; err is an errno value turned into text
// by strerror.
void SetError(std::string* error, const std::string& what, const std::string& path, int err) {
    if (error != nullptr) {
        *error = what + " " + path + ": " + std::strerror(err);
    }
}

// The file a path finally names: a symbolic link is replaced by its target so
// that renaming over it keeps the link intact. A dangling link is written
// through as well when its target's folder exists.
std::string ResolveLinks(const std::string& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
        return path;
    }
    std::string current = path;
    // At most 40 links are followed. A relative target is taken from the folder of the link that
    // holds it, so link "a/b" pointing at "c" leads to "a/c".
    for (int hops = 0; hops < 40; ++hops) {
        char buf[PATH_MAX];
        // readlink adds no terminator, so the length n builds the string; a failed read stops at
        // the last name reached.
        ssize_t n = readlink(current.c_str(), buf, sizeof buf - 1);
        if (n < 0) {
            return current;
        }
        std::string target(buf, static_cast<size_t>(n));
        if (!target.empty() && target[0] != '/') {
            auto slash = current.rfind('/');
            if (slash != std::string::npos) {
                target = current.substr(0, slash + 1) + target;
            }
        }
        current = target;
        if (lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            return current;
        }
    }
    return path;  // a loop of links: let the write fail on the link itself
}

bool WriteAll(int fd, std::string_view bytes) {
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        // write may take fewer bytes than asked, so the loop moves on by what was taken and
        // retries on EINTR; errno on false comes from the failing write.
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

std::atomic<unsigned> tempCounter{0};

}  // namespace

bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string* error) {
    const std::string target = ResolveLinks(path);

    struct stat st {};
    bool exists = false;
    mode_t mode = 0;
    if (stat(target.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            SetError(error, "Cannot write", target, EISDIR);
            return false;
        }
        // A file the user made read-only stays as it is.
        if (access(target.c_str(), W_OK) != 0) {
            SetError(error, "Cannot write", target, errno);
            return false;
        }
        exists = true;
        mode = st.st_mode & 07777;
    }

    const auto slash = target.rfind('/');
    const std::string dir =
        slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);

    std::string temp;
    int fd = -1;
    // The temporary sits in the target's folder so that rename stays within one file system. A
    // name already taken (EEXIST) moves to the next counter value, any other error stops at once,
    // and 100 taken names give up.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = dir + "." + base + "." + std::to_string(getpid()) + "." +
               std::to_string(tempCounter.fetch_add(1)) + ".tmp";
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) {
            break;
        }
    }
    if (fd < 0) {
        SetError(error, "Cannot create", temp, errno);
        return false;
    }

    bool ok = true;
    int err = 0;
    if (exists) {
        // Not fatal when it fails: the data matter more than the permission bits.
        (void)fchmod(fd, mode);
    }
    if (!WriteAll(fd, bytes)) {
        ok = false;
        err = errno;
    }
    // A close failure counts only when writing succeeded, so err keeps the first failure.
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && ::rename(temp.c_str(), target.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    // When rename fails or is skipped, the temporary still exists and is removed here, leaving the
    // old target as it was.
    if (!ok) {
        ::unlink(temp.c_str());
        SetError(error, "Cannot write", target, err);
        return false;
    }
    if (error != nullptr) {
        error->clear();
    }
    return true;
}

bool ReadWholeFile(const std::string& path, std::string& out, std::string* error) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        SetError(error, "Cannot open", path, errno);
        return false;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        int err = S_ISDIR(st.st_mode) ? EISDIR : errno;
        ::close(fd);
        SetError(error, "Cannot read", path, err);
        return false;
    }
    std::string data;
    // The size is a hint only: the file may change while it is read.
    size_t chunk = st.st_size > 0 ? static_cast<size_t>(st.st_size) + 1 : 65536;
    for (;;) {
        size_t old = data.size();
        data.resize(old + chunk);
        ssize_t n = ::read(fd, data.data() + old, chunk);
        if (n < 0) {
            if (errno == EINTR) {
                // An interrupted read drops the grown space and tries the same chunk again.
                data.resize(old);
                continue;
            }
            int err = errno;
            ::close(fd);
            SetError(error, "Cannot read", path, err);
            return false;
        }
        data.resize(old + static_cast<size_t>(n));
        if (n == 0) {
            break;
        }
        chunk = 65536;
    }
    ::close(fd);
    // out changes only here, after the whole file was read.
    out = std::move(data);
    if (error != nullptr) {
        error->clear();
    }
    return true;
}

}  // namespace kestrix
