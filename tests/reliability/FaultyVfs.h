#pragma once

// The machine's trouble, for the store's tests: an SQLite file system over the real one that
// fails the calls a test chooses, the way a full disk, a failing card, a read-only folder or a
// process out of file descriptors would. Made, it is SQLite's default for every connection
// opened meanwhile in this process (the game's Prefs included); at its end the real one is
// the default again.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstring>
#include <string>

namespace outpost::testing {

struct Faults {
    // Opening a file fails with this code (0: opens as usual): the store itself ("" below), or
    // every file (a process with no descriptor left).
    int openStore = 0;
    int openAny = 0;
    // A file that does not exist yet cannot be made, and none can be deleted: a read-only folder.
    bool readOnlyFolder = false;
    // Every read of any file fails with SQLITE_IOERR_READ: a failing disk.
    bool readsFail = false;
    // A full disk: a write past a file's end, and a new region of shared memory, fail; writes
    // into the room a file already has succeed.
    bool diskFull = false;
};

class FaultyVfs {
public:
    FaultyVfs() {
        real_ = sqlite3_vfs_find(nullptr);
        vfs_ = *real_;
        vfs_.zName = "outpost-faulty";
        vfs_.szOsFile = static_cast<int>(sizeof(File)) + real_->szOsFile;
        vfs_.pAppData = this;
        vfs_.xOpen = &Open;
        vfs_.xDelete = &Delete;
        sqlite3_vfs_register(&vfs_, 1);
    }
    ~FaultyVfs() {
        sqlite3_vfs_unregister(&vfs_);
        sqlite3_vfs_register(real_, 1);
    }
    FaultyVfs(const FaultyVfs&) = delete;
    FaultyVfs& operator=(const FaultyVfs&) = delete;

    Faults faults;

private:
    struct File {
        sqlite3_file base;
        FaultyVfs* vfs;
        sqlite3_file* real;
        bool store;  // the database itself, not one of its journals
    };

    static FaultyVfs& Of(sqlite3_vfs* v) { return *static_cast<FaultyVfs*>(v->pAppData); }
    static File& Of(sqlite3_file* f) { return *reinterpret_cast<File*>(f); }
    static sqlite3_file* Real(sqlite3_file* f) { return Of(f).real; }
    static const Faults& FaultsOf(sqlite3_file* f) { return Of(f).vfs->faults; }

    static int Open(sqlite3_vfs* v, sqlite3_filename name, sqlite3_file* f, int flags, int* out) {
        FaultyVfs& self = Of(v);
        File& file = Of(f);
        file.base.pMethods = nullptr;
        file.vfs = &self;
        file.real = reinterpret_cast<sqlite3_file*>(&file + 1);
        file.store = (flags & SQLITE_OPEN_MAIN_DB) != 0;
        const Faults& x = self.faults;
        if (x.openAny) return x.openAny;
        if (file.store && x.openStore) return x.openStore;
        if (x.readOnlyFolder && name && (flags & SQLITE_OPEN_CREATE)) {
            int exists = 0;
            self.real_->xAccess(self.real_, name, SQLITE_ACCESS_EXISTS, &exists);
            if (!exists) return SQLITE_CANTOPEN;
        }
        const int rc = self.real_->xOpen(self.real_, name, file.real, flags, out);
        if (file.real->pMethods) file.base.pMethods = &kMethods;
        return rc;
    }
    static int Delete(sqlite3_vfs* v, const char* name, int sync) {
        FaultyVfs& self = Of(v);
        if (self.faults.readOnlyFolder) return SQLITE_IOERR_DELETE;
        return self.real_->xDelete(self.real_, name, sync);
    }

    static int Close(sqlite3_file* f) {
        const int rc = Real(f)->pMethods->xClose(Real(f));
        f->pMethods = nullptr;
        return rc;
    }
    static int Read(sqlite3_file* f, void* buf, int n, sqlite3_int64 at) {
        if (FaultsOf(f).readsFail) return SQLITE_IOERR_READ;
        return Real(f)->pMethods->xRead(Real(f), buf, n, at);
    }
    static int Write(sqlite3_file* f, const void* buf, int n, sqlite3_int64 at) {
        if (FaultsOf(f).diskFull) {
            sqlite3_int64 size = 0;
            Real(f)->pMethods->xFileSize(Real(f), &size);
            if (at + n > size) return SQLITE_FULL;
        }
        return Real(f)->pMethods->xWrite(Real(f), buf, n, at);
    }
    static int Truncate(sqlite3_file* f, sqlite3_int64 size) { return Real(f)->pMethods->xTruncate(Real(f), size); }
    static int Sync(sqlite3_file* f, int flags) { return Real(f)->pMethods->xSync(Real(f), flags); }
    static int FileSize(sqlite3_file* f, sqlite3_int64* size) { return Real(f)->pMethods->xFileSize(Real(f), size); }
    static int Lock(sqlite3_file* f, int level) { return Real(f)->pMethods->xLock(Real(f), level); }
    static int Unlock(sqlite3_file* f, int level) { return Real(f)->pMethods->xUnlock(Real(f), level); }
    static int CheckReservedLock(sqlite3_file* f, int* out) {
        return Real(f)->pMethods->xCheckReservedLock(Real(f), out);
    }
    static int FileControl(sqlite3_file* f, int op, void* arg) {
        // A size hint would grow the file in one step, past what a full disk allows.
        if (op == SQLITE_FCNTL_SIZE_HINT && FaultsOf(f).diskFull) return SQLITE_FULL;
        return Real(f)->pMethods->xFileControl(Real(f), op, arg);
    }
    static int SectorSize(sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); }
    static int DeviceCharacteristics(sqlite3_file* f) { return Real(f)->pMethods->xDeviceCharacteristics(Real(f)); }
    static int ShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
        const Faults& x = FaultsOf(f);
        if (x.readsFail) return SQLITE_IOERR_SHMMAP;
        if (x.diskFull && extend) {
            // Regions already there are mapped as usual; a new one needs room on the disk.
            void volatile* existing = nullptr;
            const int rc = Real(f)->pMethods->xShmMap(Real(f), region, size, 0, &existing);
            if (rc != SQLITE_OK || existing == nullptr) return SQLITE_IOERR_SHMSIZE;
            *out = existing;
            return rc;
        }
        return Real(f)->pMethods->xShmMap(Real(f), region, size, extend, out);
    }
    static int ShmLock(sqlite3_file* f, int offset, int n, int flags) {
        return Real(f)->pMethods->xShmLock(Real(f), offset, n, flags);
    }
    static void ShmBarrier(sqlite3_file* f) { Real(f)->pMethods->xShmBarrier(Real(f)); }
    static int ShmUnmap(sqlite3_file* f, int deleteFlag) {
        return Real(f)->pMethods->xShmUnmap(Real(f), FaultsOf(f).readOnlyFolder ? 0 : deleteFlag);
    }
    static int Fetch(sqlite3_file*, sqlite3_int64, int, void** out) {
        *out = nullptr;  // no memory-mapped reads: every read goes through Read()
        return SQLITE_OK;
    }
    static int Unfetch(sqlite3_file*, sqlite3_int64, void*) { return SQLITE_OK; }

    static constexpr sqlite3_io_methods kMethods = {
        3,        &Close,      &Read,     &Write,      &Truncate,   &Sync,        &FileSize,
        &Lock,    &Unlock,     &CheckReservedLock,     &FileControl, &SectorSize, &DeviceCharacteristics,
        &ShmMap,  &ShmLock,    &ShmBarrier,            &ShmUnmap,   &Fetch,       &Unfetch,
    };

    sqlite3_vfs* real_ = nullptr;
    sqlite3_vfs vfs_{};
};

}  // namespace outpost::testing
