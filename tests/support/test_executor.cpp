#include "support/test_executor.h"

#include "baidu_sync/sync_db.h"
#include "platform/secure_random.h"

namespace vextral::testing {

using baidu_sync::SyncRunOutcome;

struct TestExecutors::State {
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::optional<std::string> build_failure;
    baidu_sync::SyncRunAnswer result = SyncRunOutcome{};
    bool blocking = false;
    bool lingering = false;
    std::uint64_t releases = 0;
    std::map<std::string, int> started, running, most;
};

namespace {

class TestExecutor final : public baidu_sync::SyncExecutor {
public:
    TestExecutor(std::shared_ptr<TestExecutors::State> state, std::shared_ptr<baidu_sync::BaiduSyncDb> db)
        : state_(std::move(state)), db_(std::move(db)) {}

    baidu_sync::SyncRunAnswer execute_sync_task(const baidu_sync::BaiduSyncTask& task, const platform::Window&,
                                                const runtime::CancellationToken& token) override {
        baidu_sync::SyncExecutionLog row{.id = platform::random_uuid_v4(), .task_id = task.id,
                                         .sync_type = task.sync_type, .started_at = db_->clock()->unix_seconds(),
                                         .status = "running"};
        if (auto inserted = db_->insert_execution_log(row); !inserted) {
            return std::unexpected(run_frame::RunFailure::because(inserted.error()));
        }
        auto result = wait_for_the_end(task.id, token);

        row.finished_at = db_->clock()->unix_seconds();
        row.status = token.is_cancelled() ? "cancelled" : result ? "success" : "failed";
        if (!result) row.error_message = token.is_cancelled() ? "任务被取消" : result.error().sync_record_text();
        if (result) row.files_new = result->files_new;
        (void)db_->update_execution_log(row);
        (void)db_->update_last_execution(task.id, row.status, row.error_message);
        return result;
    }

private:
    baidu_sync::SyncRunAnswer wait_for_the_end(const std::string& task_id, const runtime::CancellationToken& token) {
        auto& s = *state_;
        runtime::CancelCallbackGuard wake(token, [&s] {
            std::lock_guard lock(s.mutex);
            s.changed.notify_all();
        });
        std::unique_lock lock(s.mutex);
        ++s.started[task_id];
        s.most[task_id] = std::max(s.most[task_id], ++s.running[task_id]);
        s.changed.notify_all();
        auto releases = s.releases;
        s.changed.wait(lock, [&] {
            return !s.blocking || s.releases != releases || (token.is_cancelled() && !s.lingering);
        });
        --s.running[task_id];
        if (token.is_cancelled()) return std::unexpected(run_frame::RunFailure::stop());
        return s.result;
    }

    std::shared_ptr<TestExecutors::State> state_;
    std::shared_ptr<baidu_sync::BaiduSyncDb> db_;
};

}  // namespace

TestExecutors::TestExecutors() : state_(std::make_shared<State>()) {}

baidu_sync::SyncExecutorFactory TestExecutors::factory() const {
    return [state = state_](const baidu_sync::SyncExecutorParts& parts)
               -> std::expected<std::unique_ptr<baidu_sync::SyncExecutor>, std::string> {
        {
            std::lock_guard lock(state->mutex);
            if (state->build_failure) return std::unexpected(*state->build_failure);
        }
        return std::make_unique<TestExecutor>(state, parts.db);
    };
}

void TestExecutors::fail_builds(std::optional<std::string> text) {
    std::lock_guard lock(state_->mutex);
    state_->build_failure = std::move(text);
}

void TestExecutors::answer(baidu_sync::SyncRunAnswer result) {
    std::lock_guard lock(state_->mutex);
    state_->result = std::move(result);
}

void TestExecutors::block(bool on) {
    std::lock_guard lock(state_->mutex);
    state_->blocking = on;
    state_->changed.notify_all();
}

void TestExecutors::linger(bool on) {
    std::lock_guard lock(state_->mutex);
    state_->lingering = on;
    state_->changed.notify_all();
}

void TestExecutors::release() {
    std::lock_guard lock(state_->mutex);
    ++state_->releases;
    state_->changed.notify_all();
}

int TestExecutors::started(const std::string& task_id) const {
    std::lock_guard lock(state_->mutex);
    auto it = state_->started.find(task_id);
    return it == state_->started.end() ? 0 : it->second;
}

int TestExecutors::running(const std::string& task_id) const {
    std::lock_guard lock(state_->mutex);
    auto it = state_->running.find(task_id);
    return it == state_->running.end() ? 0 : it->second;
}

int TestExecutors::most_at_once(const std::string& task_id) const {
    std::lock_guard lock(state_->mutex);
    auto it = state_->most.find(task_id);
    return it == state_->most.end() ? 0 : it->second;
}

bool TestExecutors::wait_started(const std::string& task_id, int count) const {
    std::unique_lock lock(state_->mutex);
    return state_->changed.wait_for(lock, std::chrono::seconds(10), [&] { return state_->started[task_id] >= count; });
}

}  // namespace vextral::testing
