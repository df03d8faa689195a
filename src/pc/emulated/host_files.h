// The host's files under the emulated DOS: the folder of its current
// directory, held open for the whole run; DOS names found in it whatever the
// case of their letters; temporary files under names nobody else can take
// ahead of time; a file put in place of another keeping what the system knows
// of it (on Linux owner, group, permission bits, ACL, its other names; on
// Windows attributes and security); and the lock that makes the programs
// saving one file take turns.  The emulated DOS (dos.cpp) is written against
// this interface alone: host_files.cpp is the Linux one, host_files_windows.cpp
// the Windows one, and the build takes one of them.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace emulated {

// A folder opened once: every file access goes to this folder, whatever is
// renamed or made at its path later.
class Folder {
public:
    // The folder at `path`, or nullptr with `error` set to the errno.
    static std::shared_ptr<const Folder> open(const std::filesystem::path& path, int& error);
    ~Folder();
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
#ifdef _WIN32
    // The whole path, in the form that has no length limit; the folder is held
    // open, so that it cannot be renamed or removed while the run uses it.
    const std::wstring& path() const {
        return path_;
    }

private:
    Folder(std::wstring path, void* handle) : path_(std::move(path)), handle_(handle) {}
    std::wstring path_;
    void* handle_;
#else
    int fd() const {
        return fd_;
    }  // O_PATH: for the *at calls only

private:
    explicit Folder(int fd) : fd_(fd) {}
    int fd_;
#endif
};
using FolderRef = std::shared_ptr<const Folder>;

// A name in a folder.
struct Place {
    FolderRef folder;
    std::string name;
};

// A DOS name resolved in a folder: the existing entry whatever the case of
// its letters, else the name as given.  A symbolic link stands for its
// regular target only where link_may_be_followed says so.
struct Entry {
    int error = 0;  // errno: the name cannot be looked up here
    Place place = {};
    bool exists = false;
    bool regular = false;       // a regular file, or a link that stands for one
    bool link = false;          // a symbolic link
    bool refused_link = false;  // a link that is not followed (link_may_be_followed)
    Place file = {};            // regular: the file itself, the link followed
    struct stat status = {};    // regular: the file's; else the entry's own
};
Entry resolve(const FolderRef& folder, const char* name);

#ifndef _WIN32
// Only a link of `user` or of root is followed; and in a sticky folder that
// others may write only one of `user` or of the folder's owner (the kernel's
// protected-symlinks rule, applied whatever the machine's setting).
bool link_may_be_followed(const struct stat& folder, uid_t link_owner, uid_t user);
#endif

// Grants nobody writing, or this user may not write it.
bool read_only(const Entry& entry);

// Opens a regular file only: never a folder, a device, a FIFO (the open does
// not wait for a writer) or a symbolic link.  A new file is made private
// (0600): it is given its lasting mode when it is put in place.  The fd, or
// -errno.
int open_regular(const Place& place, int flags);

// The series of a save's temporary files beside the file `file`: its name,
// ".lx" and 16 random hex digits (64 bits no other user can know ahead of
// time), tried TEMPORARY_NAME_TRIES times before the names count as taken.
std::string temporary_series_name(const std::string& file);
// Of that series, or of the one earlier saves made (".lx" and one or two
// decimal digits).
bool in_temporary_series(const std::string& candidate, const std::string& file);
constexpr int TEMPORARY_NAME_TRIES = 16;
// Creates a new private file beside the file `beside` (in its folder) under
// a name of the series.  The fd (`name` set), or -errno; -EEXIST when every
// name tried was taken.
int create_temporary(const Place& beside, std::string& name);
// Removes what killed saves left of that series beside `file`: regular files
// of this user with one name.  Only under the writers' lock.
void remove_leftovers(const Place& file);

// The permission bits a new file gets here (0644 less the umask).
mode_t new_file_mode();

// Who may do what with a file: its status (owner, group, permission bits)
// and, on Linux, its POSIX ACL as the kernel keeps it (empty: none).
struct Access {
    struct stat status = {};
    std::vector<char> acl = {};
};
// The access of the regular file `place`; false when it cannot be read.
bool access_of(const Place& place, Access& access);

// A file this program made, closed empty: it holds nothing to keep from
// anyone and gets what any new file gets.
void settle_empty_new_file(int fd);

// Writes what the file holds through to the disk.  errno, or 0.
int sync_file(int fd);

// Removes a name from its folder.  errno, or 0.
int remove_file(const Place& place);

// This user's own file (a file of another user is never deleted).
bool owned_by_user(const Entry& entry);

// The blocks that may still be written in the folder's file system.
std::optional<uint64_t> free_blocks(const Folder& folder);

// Puts the private file `source` (in the folder) in place of `target`: one
// rename, so that the name always holds the old file or the new one, with
// the old file's access (owner and group where this user may give them), or,
// where there is no file now, `remembered` (the access it had when it was
// read; may be null), else the new-file mode.  A link's target is replaced
// in its own folder.  A file of several names is written over in place, and
// `source` stays as the whole copy should that fail.
struct Replaced {
    int error = 0;             // errno; 0: done
    bool source_kept = false;  // failed with `target` already changed: `source` is the copy
};
Replaced replace_file(const Entry& source, const Entry& target, const Access* remembered);

// Renames within the folder, onto a free name only.  errno, or 0.
int rename_no_replace(const Place& from, const Place& to);

// Held by a program from its read of a file to its replace: another program
// taking it for the same file waits until it is released.  Locks the file
// itself (found again after the wait, since a save replaces it), or the
// folder while there is no such file; no lock file is made.  Anyone who may
// read the file can hold it too, so every wait is bounded.  Once taken, the
// leftovers of killed saves beside the file (and beside a link's target) are
// removed.
class WriterLock;
struct LockAttempt {
    std::unique_ptr<WriterLock> lock;
    bool busy = false;  // no lock: another program held it all the time allowed
};
class WriterLock {
public:
    // Tries for the lock for `wait_ms` at most (0: once).  Neither lock nor
    // busy: none can be had (a folder that may not be read, with no file of
    // that name in it).
    static LockAttempt take(const FolderRef& folder, const char* name, int wait_ms);
    ~WriterLock();
    WriterLock(const WriterLock&) = delete;
    WriterLock& operator=(const WriterLock&) = delete;

private:
#ifdef _WIN32
    explicit WriterLock(void* handle) : handle_(handle) {}  // the named mutex
    void* handle_;
#else
    explicit WriterLock(int fd) : fd_(fd) {}
    int fd_;
#endif
};

}  // namespace emulated
