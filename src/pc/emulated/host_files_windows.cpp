// The Windows files under the emulated DOS, on Windows' own file API: names
// compared as Windows compares them (without regard to case), paths of any
// length, a file put in place of another by ReplaceFileW (which keeps its
// attributes, security and creation time), and a named mutex as the lock of
// LEXIMOR.CFG's writers.  The handles reach dos.cpp as C runtime descriptors
// in binary mode, as the Linux file descriptors do.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstring>
#include <cwctype>
#include <vector>

#include "pc/emulated/host_files.h"

namespace emulated {

namespace {

// errno for what Windows said, as far as dos.cpp tells them apart.
int errno_of(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
            return ENOENT;
        case ERROR_PATH_NOT_FOUND:
        case ERROR_DIRECTORY:
        case ERROR_INVALID_NAME:
            return ENOTDIR;
        case ERROR_TOO_MANY_OPEN_FILES:
            return EMFILE;
        case ERROR_WRITE_PROTECT:
            return EROFS;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return EEXIST;
        case ERROR_READ_FAULT:
        case ERROR_WRITE_FAULT:
        case ERROR_CRC:
        case ERROR_GEN_FAILURE:
            return EIO;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        default:
            return EACCES;  // denied, shared, locked
    }
}

int last_errno() {
    return errno_of(GetLastError());
}

// A DOS name as Windows takes it: its bytes are code page 437's.
std::wstring wide_name(const std::string& name) {
    std::wstring wide(name.size() + 1, L'\0');
    const int length = MultiByteToWideChar(437, 0, name.data(), static_cast<int>(name.size()),
                                           wide.data(), static_cast<int>(wide.size()));
    wide.resize(length > 0 ? static_cast<size_t>(length) : 0);
    return wide;
}

std::string dos_name(const std::wstring& name) {
    std::string bytes(name.size() * 2 + 1, '\0');
    const int length =
        WideCharToMultiByte(437, 0, name.data(), static_cast<int>(name.size()), bytes.data(),
                            static_cast<int>(bytes.size()), nullptr, nullptr);
    bytes.resize(length > 0 ? static_cast<size_t>(length) : 0);
    return bytes;
}

std::wstring full_path(const Place& place) {
    return place.folder->path() + L"\\" + wide_name(place.name);
}

// Shared with every other reader and writer, as a Linux file is: the
// program's own rules (the lock of writers, the changed-file check) keep
// order, and another program's open does not stop a save's rename.
constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE open_existing(const Place& place, DWORD access) {
    return CreateFileW(full_path(place).c_str(), access, SHARE_ALL, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

struct stat status_of(const WIN32_FILE_ATTRIBUTE_DATA& data, DWORD links) {
    struct stat status {};
    const bool folder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    status.st_mode = static_cast<decltype(status.st_mode)>(
        (folder ? _S_IFDIR : _S_IFREG) | _S_IREAD |
        ((data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0 : _S_IWRITE));
    status.st_nlink = static_cast<decltype(status.st_nlink)>(links);
    status.st_size = static_cast<decltype(status.st_size)>((uint64_t{data.nFileSizeHigh} << 32) |
                                                           data.nFileSizeLow);
    return status;
}

// How many names the file has, 1 when it cannot be asked.
DWORD link_count(const Place& place) {
    const HANDLE file = open_existing(place, 0);
    if (file == INVALID_HANDLE_VALUE) return 1;
    BY_HANDLE_FILE_INFORMATION information{};
    const DWORD links =
        GetFileInformationByHandle(file, &information) ? information.nNumberOfLinks : 1;
    CloseHandle(file);
    return links;
}

bool read_all(const Place& place, std::vector<char>& bytes) {
    const HANDLE file = open_existing(place, GENERIC_READ);
    if (file == INVALID_HANDLE_VALUE) return false;
    bytes.clear();
    char block[4096];
    DWORD got = 0;
    bool whole = true;
    while ((whole = ReadFile(file, block, sizeof block, &got, nullptr) != 0) && got > 0)
        bytes.insert(bytes.end(), block, block + got);
    CloseHandle(file);
    return whole;
}

// Writes `bytes` over the whole file, flushed, and reads them back.
int write_in_place(const Place& place, const std::vector<char>& bytes) {
    const HANDLE file = CreateFileW(full_path(place).c_str(), GENERIC_WRITE, SHARE_ALL, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_WRITE_THROUGH, nullptr);
    if (file == INVALID_HANDLE_VALUE) return last_errno();
    DWORD put = 0;
    const bool whole =
        WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr) != 0 &&
        put == bytes.size() && SetEndOfFile(file) != 0 && FlushFileBuffers(file);
    const int error = whole ? 0 : last_errno();
    CloseHandle(file);
    if (!whole) return error;
    std::vector<char> stored;
    return read_all(place, stored) && stored == bytes ? 0 : EIO;
}

// The name under which the writers' lock of a file is known to every
// process: the folder's own path as the system resolves it (whatever drive
// letter or link led to it) and the name, without regard to case.
std::wstring lock_name(const Folder& folder, const char* name) {
    std::wstring key = folder.path() + L"\\" + wide_name(name);
    const HANDLE handle = CreateFileW(folder.path().c_str(), 0, SHARE_ALL, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        std::wstring resolved(32768, L'\0');
        const DWORD length = GetFinalPathNameByHandleW(
            handle, resolved.data(), static_cast<DWORD>(resolved.size()), FILE_NAME_NORMALIZED);
        if (length > 0 && length < resolved.size()) {
            resolved.resize(length);
            key = resolved + L"\\" + wide_name(name);
        }
        CloseHandle(handle);
    }
    CharUpperBuffW(key.data(), static_cast<DWORD>(key.size()));
    // A kernel object's name may not hold a backslash, nor be as long as a path.
    uint64_t hash = 14695981039346656037u;
    for (const wchar_t c : key)
        hash = (hash ^ static_cast<uint16_t>(c)) * 1099511628211u;
    wchar_t text[64];
    std::swprintf(text, 64, L"Local\\LXCONFIG-writers-%016llx",
                  static_cast<unsigned long long>(hash));
    return text;
}

}  // namespace

std::shared_ptr<const Folder> Folder::open(const std::filesystem::path& path, int& error) {
    std::wstring given = path.empty() ? L"." : path.wstring();
    DWORD length = GetFullPathNameW(given.c_str(), 0, nullptr, nullptr);
    std::wstring full(length, L'\0');
    length = GetFullPathNameW(given.c_str(), length, full.data(), nullptr);
    if (length == 0 || length >= full.size()) {
        error = last_errno();
        return nullptr;
    }
    full.resize(length);
    while (full.size() > 3 && full.back() == L'\\')
        full.pop_back();
    if (full.back() == L'\\') full.pop_back();  // a drive's root: C: and the name after it
    // The form without the 260 character limit.
    if (full.rfind(L"\\\\?\\", 0) != 0) {
        full = full.rfind(L"\\\\", 0) == 0 ? L"\\\\?\\UNC\\" + full.substr(2) : L"\\\\?\\" + full;
    }
    // Held open for reading only, shared with everything but its deletion:
    // the folder cannot be renamed or removed while the run works in it.
    const HANDLE handle =
        CreateFileW((full + L"\\").c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error = last_errno();
        return nullptr;
    }
    return std::shared_ptr<const Folder>(new Folder(std::move(full), handle));
}

Folder::~Folder() {
    CloseHandle(handle_);
}

Entry resolve(const FolderRef& folder, const char* name) {
    if (name == nullptr || *name == '\0') return Entry{.error = ENOENT};
    if (std::strpbrk(name, "/\\:") != nullptr) return Entry{.error = ENOTDIR};
    // Wild cards are no part of a name: FindFirstFileW would take them as a pattern.
    if (std::strpbrk(name, "*?<>\"|") != nullptr) return Entry{.error = ENOENT};
    if (folder == nullptr) return Entry{.error = ENOTDIR};
    Entry entry{.place = {folder, name}};
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW(full_path(entry.place).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND) return entry;
        return Entry{.error = errno_of(error)};
    }
    FindClose(search);
    // The name as the folder spells it.
    entry.place.name = dos_name(found.cFileName);
    entry.exists = true;
    entry.file = entry.place;
    // A reparse point (a symbolic link, a junction) is not followed: what it
    // leads to is not this folder's to replace.
    entry.link = (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    const bool folder_entry = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    entry.regular =
        !entry.link && !folder_entry && (found.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) == 0;
    WIN32_FILE_ATTRIBUTE_DATA data{};
    data.dwFileAttributes = found.dwFileAttributes;
    data.nFileSizeHigh = found.nFileSizeHigh;
    data.nFileSizeLow = found.nFileSizeLow;
    entry.status = status_of(data, entry.regular ? link_count(entry.place) : 1);
    return entry;
}

bool read_only(const Entry& entry) {
    if ((entry.status.st_mode & _S_IWRITE) == 0) return true;
    // Security that grants this user no writing.
    const HANDLE file = open_existing(entry.file, GENERIC_WRITE);
    if (file != INVALID_HANDLE_VALUE) {
        CloseHandle(file);
        return false;
    }
    return GetLastError() == ERROR_ACCESS_DENIED;
}

int open_regular(const Place& place, int flags) {
    DWORD access = GENERIC_READ;
    if ((flags & O_ACCMODE) == O_WRONLY) access = GENERIC_WRITE;
    if ((flags & O_ACCMODE) == O_RDWR) access = GENERIC_READ | GENERIC_WRITE;
    DWORD disposition = OPEN_EXISTING;
    if ((flags & O_CREAT) != 0)
        disposition = (flags & O_EXCL) != 0 ? CREATE_NEW : OPEN_ALWAYS;
    else if ((flags & O_TRUNC) != 0)
        disposition = TRUNCATE_EXISTING;
    const HANDLE file = CreateFileW(full_path(place).c_str(), access, SHARE_ALL, nullptr,
                                    disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return -last_errno();
    if (GetFileType(file) != FILE_TYPE_DISK) {
        CloseHandle(file);
        return -EACCES;
    }
    int crt_flags = _O_BINARY;
    if ((flags & O_ACCMODE) == O_RDONLY) crt_flags |= _O_RDONLY;
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), crt_flags);
    if (fd < 0) {
        CloseHandle(file);
        return -EMFILE;
    }
    return fd;
}

mode_t new_file_mode() {
    return 0644;  // Windows gives a new file the security its folder hands on
}

void settle_empty_new_file(int) {}

int sync_file(int fd) {
    const auto file = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    return FlushFileBuffers(file) ? 0 : last_errno();
}

int remove_file(const Place& place) {
    return DeleteFileW(full_path(place).c_str()) ? 0 : last_errno();
}

bool owned_by_user(const Entry&) {
    // Whether another user's file may be deleted is what its security says,
    // and DeleteFileW asks it.
    return true;
}

std::optional<uint64_t> free_blocks(const Folder& folder) {
    ULARGE_INTEGER available{};
    if (!GetDiskFreeSpaceExW((folder.path() + L"\\").c_str(), &available, nullptr, nullptr))
        return std::nullopt;
    // Counted in the 4 KiB clusters of a usual NTFS volume.
    return available.QuadPart / 4096;
}

void remove_leftovers(const Place& file) {
    WIN32_FIND_DATAW found{};
    const Place pattern{file.folder, file.name + ".lx*"};
    const HANDLE search = FindFirstFileW(full_path(pattern).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    std::vector<std::string> leftovers;
    do {
        const std::string name = dos_name(found.cFileName);
        const DWORD kinds = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT |
                            FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DEVICE;
        if ((found.dwFileAttributes & kinds) == 0 && in_temporary_series(name, file.name))
            leftovers.push_back(name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    for (const std::string& name : leftovers) {
        const Place leftover{file.folder, name};
        if (link_count(leftover) == 1) DeleteFileW(full_path(leftover).c_str());
    }
}

bool access_of(const Place& place, Access& access) {
    // What Windows keeps of a file's access, ReplaceFileW carries over itself.
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(full_path(place).c_str(), GetFileExInfoStandard, &data)) return false;
    access.status = status_of(data, link_count(place));
    access.acl.clear();
    return true;
}

Replaced replace_file(const Entry& source, const Entry& target, const Access*) {
    const std::wstring from = full_path(source.place);
    if (!target.exists) {
        // Onto a free name only: a file made there meanwhile is not overwritten.
        if (!MoveFileExW(from.c_str(), full_path(target.place).c_str(), MOVEFILE_WRITE_THROUGH))
            return Replaced{.error = last_errno()};
        return {};
    }
    if (target.status.st_nlink > 1) {
        // One file under several names: written over in place, from the copy
        // beside it, which stays should the write not take.
        std::vector<char> bytes;
        if (!read_all(source.place, bytes)) return Replaced{.error = EIO};
        if (const int error = write_in_place(target.file, bytes); error != 0)
            return Replaced{.error = error, .source_kept = true};
        DeleteFileW(from.c_str());
        return {};
    }
    // The replacement takes the old file's attributes, security and creation
    // time; the attributes set again after it all the same, where a
    // ReplaceFileW (wine's) keeps none.
    const std::wstring to = full_path(target.file);
    constexpr DWORD SETTABLE = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN |
                               FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    const DWORD attributes = GetFileAttributesW(to.c_str());
    if (ReplaceFileW(to.c_str(), from.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                     nullptr)) {
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & SETTABLE) != 0)
            SetFileAttributesW(to.c_str(), attributes & SETTABLE);
        // Its new name on the disk before the save counts as done.
        const HANDLE file = open_existing(target.file, GENERIC_WRITE);
        if (file != INVALID_HANDLE_VALUE) {
            FlushFileBuffers(file);
            CloseHandle(file);
        }
        return {};
    }
    const DWORD error = GetLastError();
    // The old file gone, or under another name, and the new one not in its
    // place: the copy is what is left of the settings.
    if (error == ERROR_UNABLE_TO_MOVE_REPLACEMENT || error == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) {
        return Replaced{.error = errno_of(error), .source_kept = true};
    }
    return Replaced{.error = errno_of(error)};
}

int rename_no_replace(const Place& from, const Place& to) {
    return MoveFileExW(full_path(from).c_str(), full_path(to).c_str(), MOVEFILE_WRITE_THROUGH)
               ? 0
               : last_errno();
}

LockAttempt WriterLock::take(const FolderRef& folder, const char* name, int wait_ms) {
    if (folder == nullptr) return {};
    const HANDLE mutex = CreateMutexW(nullptr, FALSE, lock_name(*folder, name).c_str());
    if (mutex == nullptr) return {};
    // Abandoned by a holder that ended without letting it go: it is ours now.
    const DWORD waited = WaitForSingleObject(mutex, static_cast<DWORD>(wait_ms));
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
        CloseHandle(mutex);
        return LockAttempt{.lock = nullptr, .busy = waited == WAIT_TIMEOUT};
    }
    remove_leftovers(resolve(folder, name).place);
    return LockAttempt{.lock = std::unique_ptr<WriterLock>(new WriterLock(mutex)), .busy = false};
}

WriterLock::~WriterLock() {
    ReleaseMutex(handle_);
    CloseHandle(handle_);
}

}  // namespace emulated
