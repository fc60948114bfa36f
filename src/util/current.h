// The one object of a kind that the process reads as its current one: the
// process's own, made on first use and never destroyed (so a task still in
// flight at exit finds it), unless a Scope has made another current. The
// object is filled before the tasks that read it start and read without a
// lock afterwards; a test builds its own and makes it current for its scope.
#pragma once

#include <atomic>

namespace util {

template <class T>
class Current {
 public:
  static T& Get() {
    T* installed = installed_.load(std::memory_order_acquire);
    return installed ? *installed : Process();
  }

  // Makes `object` current until destroyed, then restores the one before.
  // Made before the tasks that read the object start, and destroyed after
  // they ended.
  class Scope {
   public:
    explicit Scope(T& object) : previous_(installed_.exchange(&object, std::memory_order_acq_rel)) {}
    ~Scope() { installed_.store(previous_, std::memory_order_release); }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    T* previous_;
  };

 private:
  static T& Process() {
    static T* const process = new T;
    return *process;
  }

  // Atomic because a test's workers may still read it while the next test
  // makes its own object current.
  static inline std::atomic<T*> installed_{nullptr};
};

}  // namespace util
