// The fault points counted, and the fault a test set made real at its
// operation.

#include "tests/faults/file_faults.h"

#include <signal.h>

#include <cerrno>
#include <utility>

#include "platform/host/dos/fault_points.h"

namespace host {

namespace {

// 0 leaves things alone.
long fail_from = 0;
// Counts from the last files_fail_write, apart from operations_done, so arming an operation fault
// leaves the write count alone.
long writes_done = 0;
long kill_at = 0;
long fail_at = 0;
long operations_done = 0;
std::function<void(const std::string &)> resolved_hook;

} // namespace

void files_fail_write(long nth) {
    fail_from = nth < 0 ? 0 : nth;
    writes_done = 0;
}

void files_kill_at(long nth) {
    kill_at = nth < 0 ? 0 : nth;
    operations_done = 0;
}

void files_fail_at(long nth) {
    fail_at = nth < 0 ? 0 : nth;
    // Restarts the count that files_kill_at shares: with a kill armed at 5 and 3 operations done,
    // files_fail_at(2) puts the kill 5 operations ahead again.
    operations_done = 0;
}

long files_operations() { return operations_done; }

void files_after_resolve(std::function<void(const std::string &host_path)> hook) { resolved_hook = std::move(hook); }

void files_faults_clear() {
    files_fail_write(0);
    files_kill_at(0);
    files_fail_at(0);
    resolved_hook = nullptr;
}

bool file_operation() {
    ++operations_done;
    if (kill_at > 0 && operations_done == kill_at)
        raise(SIGKILL);
    // Equality makes this strike once, and the next operation succeeds.
    if (fail_at > 0 && operations_done == fail_at) {
        errno = EIO;
        return false;
    }
    return true;
}

bool file_write_fits() {
    ++writes_done;
    // With fail_from 3, writes 1 and 2 fit and 3, 4 and the rest fail, until files_fail_write is
    // called again.
    if (fail_from > 0 && writes_done >= fail_from) {
        errno = ENOSPC;
        return false;
    }
    return true;
}

void file_resolved(const std::string &host_path) {
    if (resolved_hook)
        resolved_hook(host_path);
}

} // namespace host
