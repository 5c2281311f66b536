// AutoResetEvent: a flag that one thread raises and another waits for. A Wait that finds the flag
// raised passes at once and lowers it again, so several Sets before a Wait wake it once.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

class AutoResetEvent {
public:
  AutoResetEvent() = default;
  AutoResetEvent(const AutoResetEvent&) = delete;
  AutoResetEvent& operator=(const AutoResetEvent&) = delete;

  // Raises the flag and wakes one waiter.
  void Set() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      signalled = true;
    }
    wake.notify_one();
  }

  // Lowers the flag without waiting.
  void Reset() {
    std::lock_guard<std::mutex> lock(mutex);
    signalled = false;
  }

  // Waits without a time limit until the flag is raised, then lowers it.
  void Wait() {
    std::unique_lock<std::mutex> lock(mutex);
    wake.wait(lock, [this] { return signalled; });
    signalled = false;
  }

  // Waits up to `ms` milliseconds. True (and the flag lowered) when it was raised in time.
  bool WaitFor(int32_t ms) {
    std::unique_lock<std::mutex> lock(mutex);
    if (!wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return signalled; }))
      return false;
    signalled = false;
    return true;
  }

private:
  std::mutex mutex;
  std::condition_variable wake;
  bool signalled = false;
};
