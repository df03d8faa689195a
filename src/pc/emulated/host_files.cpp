#include "pc/emulated/host_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/statvfs.h>
#ifdef __linux__
#include <sys/xattr.h>
#endif
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace emulated {

namespace {

constexpr mode_t PRIVATE_MODE = 0600;
constexpr uid_t ROOT = 0;
// The ACL of a file as the kernel keeps it: read and written whole, it is
// copied exactly, with no library to parse it.
[[maybe_unused]] constexpr const char* ACCESS_ACL = "system.posix_acl_access";

bool same_name_ignoring_case(const char* a, const char* b) {
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        const auto lower = [](char c) {
            return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        };
        if (lower(*a) != lower(*b)) return false;
    }
    return *a == *b;
}

// The folder as a descriptor that may be read (listed, synced), or -1.
int readable_folder(const Folder& folder) {
    return ::openat(folder.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// The entry of the folder that matches `name` but for case, the least in
// byte order when there are several; empty when there is none or the folder
// may not be listed (then only the exact name can be found).
std::string listed_match(const Folder& folder, const char* name) {
    const int fd = readable_folder(folder);
    if (fd < 0) return {};
    DIR* listing = ::fdopendir(fd);
    if (listing == nullptr) {
        ::close(fd);
        return {};
    }
    std::string match;
    while (const dirent* entry = ::readdir(listing)) {
        if (same_name_ignoring_case(entry->d_name, name) &&
            (match.empty() || std::strcmp(entry->d_name, match.c_str()) < 0)) {
            match = entry->d_name;
        }
    }
    ::closedir(listing);
    return match;
}

}  // namespace

bool link_may_be_followed(const struct stat& folder, uid_t link_owner, uid_t user) {
    // A link of anyone else could lead this user (root above all) to a file
    // the link's owner may not write: the save would write it for them.
    if (link_owner != user && link_owner != ROOT) return false;
    const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
    return !shared || link_owner == user || link_owner == folder.st_uid;
}

namespace {

bool may_follow(const Folder& folder, const struct stat& link) {
    struct stat here {};
    if (::fstat(folder.fd(), &here) != 0) return false;
    return link_may_be_followed(here, link.st_uid, ::geteuid());
}

// Where a link in the folder leads, the whole path resolved now.
bool follow(const Entry& link, Place& target) {
    const std::string through =
        "/proc/self/fd/" + std::to_string(link.place.folder->fd()) + "/" + link.place.name;
    char* real = ::realpath(through.c_str(), nullptr);
    if (real == nullptr) return false;  // dangling, or a loop
    const std::string path = real;
    std::free(real);
    const size_t slash = path.rfind('/');
    int error = 0;
    target.folder = Folder::open(slash == 0 ? "/" : path.substr(0, slash), error);
    target.name = path.substr(slash + 1);
    return target.folder != nullptr;
}

void sync_folder(const Folder& folder) {
    const int fd = readable_folder(folder);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

bool write_all(int fd, const std::vector<char>& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put =
            ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        done += static_cast<size_t>(put);
    }
    return ::ftruncate(fd, static_cast<off_t>(bytes.size())) == 0 && ::fsync(fd) == 0;
}

bool read_all(const Place& place, std::vector<char>& bytes) {
    const int fd = open_regular(place, O_RDONLY);
    if (fd < 0) return false;
    bytes.clear();
    char block[4096];
    ssize_t got = 0;
    while ((got = ::read(fd, block, sizeof block)) != 0) {
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) break;
        bytes.insert(bytes.end(), block, block + got);
    }
    ::close(fd);
    return got == 0;
}

bool holds(const Place& place, const std::vector<char>& bytes) {
    std::vector<char> stored;
    return read_all(place, stored) && stored == bytes;
}

// The ACL of an open file; empty when it has none (or the file system keeps
// none: the browser's has no ACLs at all).
std::vector<char> acl_of([[maybe_unused]] int fd) {
#ifdef __linux__
    for (;;) {
        const ssize_t size = ::fgetxattr(fd, ACCESS_ACL, nullptr, 0);
        if (size <= 0) return {};
        std::vector<char> acl(static_cast<size_t>(size));
        const ssize_t got = ::fgetxattr(fd, ACCESS_ACL, acl.data(), acl.size());
        if (got >= 0) {
            acl.resize(static_cast<size_t>(got));
            return acl;
        }
        if (errno != ERANGE) return {};  // ERANGE: it grew meanwhile
    }
#else
    return {};
#endif
}

// Gives an open file the ACL `acl` exactly, or none for an empty one.
bool set_acl([[maybe_unused]] int fd, [[maybe_unused]] const std::vector<char>& acl) {
#ifdef __linux__
    if (!acl.empty()) return ::fsetxattr(fd, ACCESS_ACL, acl.data(), acl.size(), 0) == 0;
    return acl_of(fd).empty() || ::fremovexattr(fd, ACCESS_ACL) == 0;
#else
    return true;
#endif
}

// The replacement takes the old file's access: owner and group as far as this
// user may give them away, then the ACL exactly (none where the old had none,
// so that entries the folder's default ACL gave it go), then the mode.  It
// stays private until then: created 0600, any entry it inherited is masked,
// and each step gives no more than the old file gave.
bool take_access(const Place& place, const Access* old) {
    const int fd = open_regular(place, O_RDONLY);
    if (fd < 0) return false;
    bool done = true;
    if (old != nullptr) {
        const struct stat& status = old->status;
        if (::fchown(fd, status.st_uid, status.st_gid) != 0) {
            [[maybe_unused]] int ignored = ::fchown(fd, static_cast<uid_t>(-1), status.st_gid);
        }
        done = set_acl(fd, old->acl) && ::fchmod(fd, status.st_mode & 07777) == 0;
    } else {
        done = ::fchmod(fd, new_file_mode()) == 0;
    }
    const int error = errno;
    ::close(fd);
    errno = error;
    return done;
}

// Makes a private file of `bytes` beside `target`, unnamed where the file
// system can (a killed save leaves nothing), complete and flushed, and with
// the access `access` gives (take_access); its place, or an empty name with
// `error` set when none could be made.
Place copy_beside(const Place& target, const std::vector<char>& bytes, const Access* access,
                  int& error) {
    int fd = ::openat(target.folder->fd(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, PRIVATE_MODE);
    std::string name;
    const bool unnamed = fd >= 0;
    if (!unnamed) {
        fd = create_temporary(target, name);
        if (fd < 0) {
            error = -fd;
            return {};
        }
    }
    Place copy{target.folder, name};
    const auto fail = [&](int cause) {
        error = cause;
        if (!copy.name.empty()) ::unlinkat(copy.folder->fd(), copy.name.c_str(), 0);
        return Place{};
    };
    if (!write_all(fd, bytes)) {
        const int cause = errno;
        ::close(fd);
        return fail(cause);
    }
    if (unnamed) {
        // Named only now, complete, under a name nobody could know.
        const std::string through = "/proc/self/fd/" + std::to_string(fd);
        int linked = -1;
        for (int attempt = 0; attempt < TEMPORARY_NAME_TRIES && linked != 0; ++attempt) {
            copy.name = temporary_series_name(target.name);
            linked = ::linkat(AT_FDCWD, through.c_str(), copy.folder->fd(), copy.name.c_str(),
                              AT_SYMLINK_FOLLOW);
            if (linked != 0 && errno != EEXIST) break;
        }
        if (linked != 0) {
            const int cause = errno;
            copy.name.clear();
            ::close(fd);
            return fail(cause);
        }
    }
    if (::close(fd) != 0) return fail(errno);
    if (!holds(copy, bytes)) return fail(EIO);
    if (!take_access(copy, access)) return fail(errno);
    return copy;
}

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

std::shared_ptr<const Folder> Folder::open(const std::filesystem::path& path, int& error) {
    const int fd = ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return nullptr;
    }
    return std::shared_ptr<const Folder>(new Folder(fd));
}

Folder::~Folder() {
    ::close(fd_);
}

Entry resolve(const FolderRef& folder, const char* name) {
    if (name == nullptr || *name == '\0') return Entry{.error = ENOENT};
    if (std::strpbrk(name, "/\\:") != nullptr) return Entry{.error = ENOTDIR};
    if (folder == nullptr) return Entry{.error = ENOTDIR};
    Entry entry{.place = {folder, name}};
    if (::fstatat(folder->fd(), name, &entry.status, AT_SYMLINK_NOFOLLOW) != 0) {
        // Not found as given: a folder that may be searched but not listed
        // still finds the exact name.
        if (errno != ENOENT) return Entry{.error = errno};
        const std::string match = listed_match(*folder, name);
        if (match.empty()) return entry;
        entry.place.name = match;
        if (::fstatat(folder->fd(), match.c_str(), &entry.status, AT_SYMLINK_NOFOLLOW) != 0) {
            return entry;
        }
    }
    entry.exists = true;
    entry.file = entry.place;
    if (S_ISLNK(entry.status.st_mode)) {
        entry.link = true;
        if (!may_follow(*folder, entry.status)) {
            entry.refused_link = true;
            return entry;
        }
        Place target;
        struct stat status {};
        if (!follow(entry, target) || ::fstatat(target.folder->fd(), target.name.c_str(), &status,
                                                AT_SYMLINK_NOFOLLOW) != 0) {
            return entry;
        }
        entry.file = target;
        entry.status = status;
    }
    entry.regular = S_ISREG(entry.status.st_mode);
    return entry;
}

bool read_only(const Entry& entry) {
    return (entry.status.st_mode & 0222) == 0 ||
           ::faccessat(entry.file.folder->fd(), entry.file.name.c_str(), W_OK, AT_EACCESS) != 0;
}

int open_regular(const Place& place, int flags) {
    const int fd = ::openat(place.folder->fd(), place.name.c_str(),
                            flags | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, PRIVATE_MODE);
    if (fd < 0) return -errno;
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return -EACCES;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

mode_t new_file_mode() {
    // Read from the process's status: setting the umask to learn it would
    // open a moment in which another thread creates files without it.
    mode_t mask = 022;
    const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        char text[4096];  // Umask is on its second line
        const ssize_t count = ::read(fd, text, sizeof(text) - 1);
        ::close(fd);
        text[count > 0 ? count : 0] = '\0';
        if (const char* line = std::strstr(text, "\nUmask:"))
            mask = static_cast<mode_t>(std::strtoul(line + 7, nullptr, 8));
    }
    return 0644 & ~mask;
}

void remove_leftovers(const Place& file) {
    const int fd = readable_folder(*file.folder);
    if (fd < 0) return;
    DIR* listing = ::fdopendir(fd);
    if (listing == nullptr) {
        ::close(fd);
        return;
    }
    std::vector<std::string> leftovers;
    while (const dirent* entry = ::readdir(listing)) {
        if (in_temporary_series(entry->d_name, file.name)) leftovers.emplace_back(entry->d_name);
    }
    ::closedir(listing);
    for (const std::string& name : leftovers) {
        struct stat status {};
        if (::fstatat(file.folder->fd(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISREG(status.st_mode) && status.st_nlink == 1 && status.st_uid == ::geteuid()) {
            ::unlinkat(file.folder->fd(), name.c_str(), 0);
        }
    }
}

bool access_of(const Place& place, Access& access) {
    const int fd = open_regular(place, O_RDONLY);
    if (fd < 0) return false;
    const bool known = ::fstat(fd, &access.status) == 0;
    access.acl = acl_of(fd);
    ::close(fd);
    return known;
}

void settle_empty_new_file(int fd) {
    ::fchmod(fd, new_file_mode());
}

int sync_file(int fd) {
    return ::fsync(fd) == 0 ? 0 : errno;
}

int remove_file(const Place& place) {
    return ::unlinkat(place.folder->fd(), place.name.c_str(), 0) == 0 ? 0 : errno;
}

bool owned_by_user(const Entry& entry) {
    return entry.status.st_uid == ::geteuid();
}

std::optional<uint64_t> free_blocks(const Folder& folder) {
    struct statvfs space {};
    if (::fstatvfs(folder.fd(), &space) != 0) return std::nullopt;
    return space.f_bavail;
}

Replaced replace_file(const Entry& source, const Entry& target, const Access* remembered) {
    const Place& from = source.place;
    if (!target.exists) {
        if (!take_access(from, remembered)) return Replaced{.error = errno};
        if (::renameat(from.folder->fd(), from.name.c_str(), target.place.folder->fd(),
                       target.place.name.c_str()) != 0) {
            return Replaced{.error = errno};
        }
        sync_folder(*target.place.folder);
        return {};
    }

    if (target.status.st_nlink > 1) {
        // One file under several names: written over in place, from the
        // copy beside it, which stays should the write not take.  Its access
        // stays the file's own.
        std::vector<char> bytes;
        if (!read_all(from, bytes)) return Replaced{.error = EIO};
        const int fd = open_regular(target.file, O_WRONLY);
        if (fd < 0) return Replaced{.error = -fd};
        const bool whole = write_all(fd, bytes);
        const int error = errno;
        if (::close(fd) != 0 || !whole || !holds(target.file, bytes)) {
            return Replaced{.error = whole ? EIO : error, .source_kept = true};
        }
        ::unlinkat(from.folder->fd(), from.name.c_str(), 0);
        return {};
    }

    Access old;
    old.status = target.status;
    if (int fd = open_regular(target.file, O_RDONLY); fd >= 0) {
        old.acl = acl_of(fd);
        ::close(fd);
    } else if (remembered != nullptr && same_file(remembered->status, target.status)) {
        old.acl = remembered->acl;  // a file this user may write but not read
    }
    // A link's target is replaced beside itself, where a rename can reach it.
    Place replacement = from;
    const bool elsewhere = target.link;
    if (elsewhere) {
        std::vector<char> bytes;
        if (!read_all(from, bytes)) return Replaced{.error = EIO};
        int error = 0;
        replacement = copy_beside(target.file, bytes, &old, error);
        if (replacement.folder == nullptr) return Replaced{.error = error};
    } else if (!take_access(replacement, &old)) {
        return Replaced{.error = errno};
    }
    if (::renameat(replacement.folder->fd(), replacement.name.c_str(), target.file.folder->fd(),
                   target.file.name.c_str()) != 0) {
        const int error = errno;
        if (elsewhere) ::unlinkat(replacement.folder->fd(), replacement.name.c_str(), 0);
        return Replaced{.error = error};
    }
    sync_folder(*target.file.folder);
    if (elsewhere) ::unlinkat(from.folder->fd(), from.name.c_str(), 0);
    return {};
}

int rename_no_replace(const Place& from, const Place& to) {
#ifdef RENAME_NOREPLACE
    if (::renameat2(from.folder->fd(), from.name.c_str(), to.folder->fd(), to.name.c_str(),
                    RENAME_NOREPLACE) == 0) {
        return 0;
    }
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // A file system without that flag: a second name, then the first removed.
    if (::linkat(from.folder->fd(), from.name.c_str(), to.folder->fd(), to.name.c_str(), 0) != 0) {
        return errno;
    }
    ::unlinkat(from.folder->fd(), from.name.c_str(), 0);
    return 0;
#else
    // A host with neither (the browser's file system, where this program is
    // the only one using its files): the name found free, then the rename.
    struct stat status;
    if (::fstatat(to.folder->fd(), to.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0)
        return EEXIST;
    if (errno != ENOENT) return errno;
    if (::renameat(from.folder->fd(), from.name.c_str(), to.folder->fd(), to.name.c_str()) != 0)
        return errno;
    return 0;
#endif
}

LockAttempt WriterLock::take(const FolderRef& folder, const char* name, int wait_ms) {
    // A few tries a tick: the wait ends soon after the holder lets go.
    constexpr auto POLL = std::chrono::milliseconds(20);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
    for (;;) {
        const Entry entry = resolve(folder, name);
        int fd = -1;
        if (entry.exists && entry.regular) {
            // A file that may not be read cannot carry the lock; its folder can.
            fd = open_regular(entry.file, O_RDONLY);
        }
        if (fd < 0 && folder != nullptr) fd = readable_folder(*folder);
        if (fd < 0) return {};
        while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const bool held = errno == EWOULDBLOCK || errno == EINTR;
            if (!held || std::chrono::steady_clock::now() >= deadline) {
                ::close(fd);
                return LockAttempt{.lock = nullptr, .busy = held};
            }
            std::this_thread::sleep_for(POLL);
        }
        // The holder before may have replaced the file, or made it: the lock
        // counts only on what the name still stands for.
        const Entry now = resolve(folder, name);
        struct stat locked {};
        ::fstat(fd, &locked);
        const bool on_file = now.exists && now.regular && same_file(now.status, locked);
        const bool on_folder = S_ISDIR(locked.st_mode) && entry.exists == now.exists &&
                               entry.regular == now.regular &&
                               (!now.exists || same_file(now.status, entry.status));
        if (on_file || on_folder) {
            // No other save is under way: what the series holds was left by killed ones.
            remove_leftovers(now.place);
            if (now.link && now.regular) remove_leftovers(now.file);
            return LockAttempt{.lock = std::unique_ptr<WriterLock>(new WriterLock(fd)),
                               .busy = false};
        }
        ::close(fd);
    }
}

WriterLock::~WriterLock() {
    ::close(fd_);
}

}  // namespace emulated
