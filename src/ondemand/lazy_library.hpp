// Shared libraries opened on first use.
//
// Mapping a library and its chain of dependencies at every start costs a console command more
// than its whole start-up budget, and most commands never reach most libraries. So the executable
// does not link them: the first call that needs one opens it by its soname and binds the
// functions used into a typed table, all under one once-guard. The library stays loaded for the
// life of the process; RTLD_LOCAL keeps its symbols out of the global namespace, so its
// functions are reached through the table only.
//
//   struct Isal { decltype(&crc32_iscsi) crc32c = nullptr; };
//   constexpr ondemand::Binding<Isal> kIsal[] = {ondemand::Bind<&Isal::crc32c>("crc32_iscsi")};
//   constinit ondemand::LazyLibrary<Isal> gIsal("libisal.so.2", kIsal);
//   gIsal.Get()        the table, or why it is not there
//   gIsal.GetOrDie()   the table, or the end of the process with a message naming what failed
//
// This is the bottom layer: it uses nothing of the project, and callers turn a LoadError into
// their own errors, with the LoadError as their typed detail: code far above tells by it a
// library that is not there from a failure of the work itself (a request that was never sent is
// not one to send again).
#pragma once

#include <atomic>
#include <expected>
#include <mutex>
#include <span>
#include <string>
#include <utility>

namespace ondemand {

// What kept a library from being ready.
struct LoadError {
  enum class Step { Open, Bind, Init };
  Step step;
  std::string name;  // the library's file (Open, Init) or the function's name (Bind)
  std::string why;   // the dynamic loader's reason, or the one the initialisation gave
};

// What failed, in words: "cannot load <file>: <why>", "cannot find <function>: <why>" or
// "cannot initialise <file>: <why>".
std::string Describe(const LoadError& error);

// Ends the process, for a call that has no way to hand an error to its caller: standard output
// is flushed, one line goes to standard error ("vokt: " and Describe's words), and the process
// exits with status 2 without running exit handlers.
[[noreturn]] void Die(const LoadError& error);

// dlopen(file, RTLD_NOW | RTLD_LOCAL). When the library is loaded already, this is that copy.
std::expected<void*, LoadError> Open(const char* file);
// The address of a function of an opened library.
std::expected<void*, LoadError> Find(void* library, const char* name);

// One function of a table: its name in the library and how its address is stored.
template <class Table>
struct Binding {
  const char* name;
  void (*store)(Table& table, void* function);
};

namespace detail {
template <class M>
struct MemberOf;
template <class T, class F>
struct MemberOf<F T::*> {
  using Table = T;
  using Type = F;
};
}  // namespace detail

// The binding of the function `name` to the table's member Slot (&Table::member).
template <auto Slot>
constexpr auto Bind(const char* name) {
  using Of = detail::MemberOf<decltype(Slot)>;
  return Binding<typename Of::Table>{name, [](typename Of::Table& table, void* function) {
                                       table.*Slot = reinterpret_cast<typename Of::Type>(function);
                                     }};
}

// A library opened and bound at the first Get. Meant as a constinit object of static storage:
// it needs no constructor at start and no destructor at exit. A failure is kept, and every later
// Get gives it again.
template <class Table>
class LazyLibrary {
 public:
  // Runs once, after every function is bound; null when the library is ready, else why not
  // (a text that lives for the whole process).
  using Init = const char* (*)(const Table& table);

  constexpr LazyLibrary(const char* file, std::span<const Binding<Table>> bindings,
                        Init init = nullptr)
      : file_(file), bindings_(bindings), init_(init) {}
  LazyLibrary(const LazyLibrary&) = delete;
  LazyLibrary& operator=(const LazyLibrary&) = delete;

  std::expected<const Table*, LoadError> Get() {
    if (const Table* table = ready_.load(std::memory_order_acquire)) return table;
    return FirstGet();
  }

  // For callers that have no way to hand an error on (a checksum): a library that cannot be
  // made ready ends the process (Die).
  const Table& GetOrDie() {
    if (const Table* table = ready_.load(std::memory_order_acquire)) return *table;
    auto table = FirstGet();
    if (!table) Die(table.error());
    return **table;
  }

 private:
  // Loads the library, or gives the failure of the load; out of line, so that a caller's every
  // later call is one load and a branch.
  [[gnu::noinline]] std::expected<const Table*, LoadError> FirstGet() {
    std::call_once(once_, [this] { Load(); });
    if (error_ != nullptr) return std::unexpected(*error_);
    return &table_;
  }
  void Load() {
    auto library = Open(file_);
    if (!library) return Fail(std::move(library.error()));
    for (const Binding<Table>& b : bindings_) {
      auto function = Find(*library, b.name);
      if (!function) return Fail(std::move(function.error()));
      b.store(table_, *function);
    }
    if (init_ != nullptr) {
      if (const char* why = init_(table_)) return Fail({LoadError::Step::Init, file_, why});
    }
    ready_.store(&table_, std::memory_order_release);
  }
  // Never freed: the error is read for as long as the process lives.
  void Fail(LoadError error) { error_ = new LoadError(std::move(error)); }

  const char* file_;
  std::span<const Binding<Table>> bindings_;
  Init init_;
  std::once_flag once_;
  std::atomic<const Table*> ready_{nullptr};
  Table table_{};
  const LoadError* error_ = nullptr;
};

}  // namespace ondemand
