#include "platform/js/malloc_budget.h"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <js/GCAPI.h>
#include <js/HeapAPI.h>
#include <js/Interrupt.h>
#include <js/MemoryCallbacks.h>

namespace vantle::js::detail {
namespace {

using MallocFn = void* (*)(size_t);
using CallocFn = void* (*)(size_t, size_t);
using ReallocFn = void* (*)(void*, size_t);
using FreeFn = void (*)(void*);
using PosixMemalignFn = int (*)(void**, size_t, size_t);
using MemalignFn = void* (*)(size_t, size_t);

// The allocator the library would have called: the process's own, found as its dynamic
// linker finds it.
MallocFn realMalloc = &::malloc;
CallocFn realCalloc = &::calloc;
ReallocFn realRealloc = &::realloc;
FreeFn realFree = &::free;
PosixMemalignFn realPosixMemalign = &::posix_memalign;
MemalignFn realMemalign = &::memalign;

thread_local MallocBudget* tBudget = nullptr;

// The charged blocks, by address, spread over shards so that threads freeing at once seldom
// meet.
struct Entry {
  MallocBudget* budget;
  size_t size;
};
struct Shard {
  std::mutex mu;
  std::unordered_map<const void*, Entry> blocks;
};
constexpr size_t kShards = 64;
std::array<Shard, kShards> shards;
std::atomic<size_t> charged{0};  // blocks in the shards

Shard& ShardOf(const void* p) {
  const uint64_t h = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p)) * 0x9E3779B97F4A7C15ull;
  return shards[h >> 58];
}

// Gives n bytes back to budget, never below zero (a block the library's user freed behind the
// hooks leaves an entry whose address may come back later).
void Refund(MallocBudget* budget, size_t n) {
  size_t used = budget->used.load(std::memory_order_relaxed);
  while (!budget->used.compare_exchange_weak(used, used > n ? used - n : 0,
                                             std::memory_order_relaxed)) {
  }
  // What a collection left is measured down from here too, whichever collection freed it (the
  // engine's own, one after a run, one for a large allocation): otherwise a mark left high by a
  // collection that ran while much was held would hold back the next request for one.
  const size_t now = used > n ? used - n : 0;
  size_t at = budget->collectedAt.load(std::memory_order_relaxed);
  while (now < at &&
         !budget->collectedAt.compare_exchange_weak(at, now, std::memory_order_relaxed)) {
  }
}

// Takes n bytes from budget; false when that would pass its limit.
bool Charge(MallocBudget* budget, size_t n) {
  size_t used = budget->used.load(std::memory_order_relaxed);
  do {
    if (n > budget->limit || used > budget->limit - n) return false;
  } while (!budget->used.compare_exchange_weak(used, used + n, std::memory_order_relaxed));
  used += n;
  if (used >= budget->limit / 2 &&
      used >= budget->collectedAt.load(std::memory_order_relaxed) + budget->limit / 8 &&
      budget->cx != nullptr && !budget->collect.exchange(true, std::memory_order_relaxed)) {
    JS_RequestInterruptCallback(budget->cx);
  }
  return true;
}

void Track(const void* p, MallocBudget* budget, size_t n) {
  Shard& s = ShardOf(p);
  std::lock_guard lock(s.mu);
  auto [it, fresh] = s.blocks.try_emplace(p, Entry{budget, n});
  if (fresh) {
    charged.fetch_add(1, std::memory_order_relaxed);
  } else {
    Refund(it->second.budget, it->second.size);  // freed behind the hooks, and reused
    it->second = Entry{budget, n};
  }
}

std::optional<Entry> Untrack(const void* p) {
  if (p == nullptr || charged.load(std::memory_order_relaxed) == 0) return std::nullopt;
  if (malloc_usable_size(const_cast<void*>(p)) < kTrackedBytes) return std::nullopt;
  Shard& s = ShardOf(p);
  std::lock_guard lock(s.mu);
  auto it = s.blocks.find(p);
  if (it == s.blocks.end()) return std::nullopt;
  Entry e = it->second;
  s.blocks.erase(it);
  charged.fetch_sub(1, std::memory_order_relaxed);
  return e;
}

// The budget an allocation of n bytes on this thread is charged to, after charging it; null
// for one that is not charged. Sets failed when the budget has no room.
MallocBudget* Admit(size_t n, bool& failed) {
  failed = false;
  MallocBudget* budget = tBudget;
  if (budget == nullptr || n < kTrackedBytes) return nullptr;
  if (!Charge(budget, n)) {
    failed = true;
    return nullptr;
  }
  return budget;
}

void* Allocated(void* p, MallocBudget* budget, size_t n) {
  if (budget != nullptr) {
    if (p != nullptr) {
      Track(p, budget, n);
    } else {
      Refund(budget, n);
    }
  }
  return p;
}

// An allocation of n bytes by allocate, charged to this thread's budget when it is one that
// counts; null with ENOMEM when the budget has no room.
template <typename Allocate>
void* Budgeted(size_t n, Allocate allocate) {
  bool failed = false;
  MallocBudget* budget = Admit(n, failed);
  if (failed) {
    errno = ENOMEM;
    return nullptr;
  }
  return Allocated(allocate(), budget, n);
}

void* HookMalloc(size_t n) {
  return Budgeted(n, [n] { return realMalloc(n); });
}

void* HookCalloc(size_t count, size_t size) {
  size_t n = 0;
  if (__builtin_mul_overflow(count, size, &n)) return realCalloc(count, size);  // fails there
  return Budgeted(n, [count, size] { return realCalloc(count, size); });
}

void HookFree(void* p) {
  if (auto e = Untrack(p)) Refund(e->budget, e->size);
  realFree(p);
}

void* HookRealloc(void* p, size_t n) {
  if (p == nullptr) return HookMalloc(n);
  std::optional<Entry> old = Untrack(p);
  // The old block's charge is given back first, so growing a block only needs room for the
  // difference; when the new size does not fit, the old block stays as it was.
  if (old) Refund(old->budget, old->size);
  bool failed = false;
  MallocBudget* budget = Admit(n, failed);
  void* q = failed ? nullptr : realRealloc(p, n);
  if (q == nullptr) {
    if (budget != nullptr) Refund(budget, n);
    if (old) {
      // Put back as it was; a budget over its limit by the old block stays so.
      old->budget->used.fetch_add(old->size, std::memory_order_relaxed);
      Track(p, old->budget, old->size);
    }
    if (failed) errno = ENOMEM;
    return nullptr;
  }
  if (budget != nullptr) Track(q, budget, n);
  return q;
}

int HookPosixMemalign(void** out, size_t alignment, size_t n) {
  bool failed = false;
  MallocBudget* budget = Admit(n, failed);
  if (failed) return ENOMEM;
  const int err = realPosixMemalign(out, alignment, n);
  Allocated(err == 0 ? *out : nullptr, budget, n);
  return err;
}

void* HookMemalign(size_t alignment, size_t n) {
  return Budgeted(n, [alignment, n] { return realMemalign(alignment, n); });
}

struct Hook {
  std::string_view name;
  void* hook;
  void** real;
};

const std::array<Hook, 6>& Hooks() {
  static const std::array<Hook, 6> hooks = {{
      {"malloc", reinterpret_cast<void*>(&HookMalloc), reinterpret_cast<void**>(&realMalloc)},
      {"calloc", reinterpret_cast<void*>(&HookCalloc), reinterpret_cast<void**>(&realCalloc)},
      {"realloc", reinterpret_cast<void*>(&HookRealloc), reinterpret_cast<void**>(&realRealloc)},
      {"free", reinterpret_cast<void*>(&HookFree), reinterpret_cast<void**>(&realFree)},
      {"posix_memalign", reinterpret_cast<void*>(&HookPosixMemalign),
       reinterpret_cast<void**>(&realPosixMemalign)},
      {"memalign", reinterpret_cast<void*>(&HookMemalign), reinterpret_cast<void**>(&realMemalign)},
  }};
  return hooks;
}

#if defined(__x86_64__)

struct Slot {
  void** at;
  const Hook* hook;
  bool readOnly;  // inside the part the dynamic linker made read-only after relocating
};

// The library's import slots of the hooked functions.
int FindSlots(dl_phdr_info* info, size_t, void* data) {
  if (info->dlpi_name == nullptr || std::strstr(info->dlpi_name, "libmozjs") == nullptr) return 0;
  auto& slots = *static_cast<std::vector<Slot>*>(data);
  const ElfW(Addr) base = info->dlpi_addr;
  const ElfW(Dyn)* dyn = nullptr;
  ElfW(Addr) relroStart = 0, relroEnd = 0;
  for (int i = 0; i < info->dlpi_phnum; i++) {
    const ElfW(Phdr)& ph = info->dlpi_phdr[i];
    if (ph.p_type == PT_DYNAMIC) dyn = reinterpret_cast<const ElfW(Dyn)*>(base + ph.p_vaddr);
    if (ph.p_type == PT_GNU_RELRO) {
      relroStart = base + ph.p_vaddr;
      relroEnd = relroStart + ph.p_memsz;
    }
  }
  if (dyn == nullptr) return 1;
  // The dynamic linker has already made these addresses absolute on this architecture; an
  // address below the load base has not been.
  auto absolute = [base](ElfW(Addr) a) { return a < base ? a + base : a; };
  const ElfW(Sym)* symtab = nullptr;
  const char* strtab = nullptr;
  const ElfW(Rela)* tables[2] = {nullptr, nullptr};
  size_t sizes[2] = {0, 0};
  for (const ElfW(Dyn)* d = dyn; d->d_tag != DT_NULL; d++) {
    switch (d->d_tag) {
      case DT_SYMTAB: symtab = reinterpret_cast<const ElfW(Sym)*>(absolute(d->d_un.d_ptr)); break;
      case DT_STRTAB: strtab = reinterpret_cast<const char*>(absolute(d->d_un.d_ptr)); break;
      case DT_RELA: tables[0] = reinterpret_cast<const ElfW(Rela)*>(absolute(d->d_un.d_ptr)); break;
      case DT_RELASZ: sizes[0] = d->d_un.d_val; break;
      case DT_JMPREL: tables[1] = reinterpret_cast<const ElfW(Rela)*>(absolute(d->d_un.d_ptr)); break;
      case DT_PLTRELSZ: sizes[1] = d->d_un.d_val; break;
      default: break;
    }
  }
  if (symtab == nullptr || strtab == nullptr) return 1;
  for (int t = 0; t < 2; t++) {
    if (tables[t] == nullptr) continue;
    for (size_t i = 0; i < sizes[t] / sizeof(ElfW(Rela)); i++) {
      const ElfW(Rela)& r = tables[t][i];
      const auto type = ELF64_R_TYPE(r.r_info);
      if (type != R_X86_64_GLOB_DAT && type != R_X86_64_JUMP_SLOT) continue;
      const std::string_view name(strtab + symtab[ELF64_R_SYM(r.r_info)].st_name);
      for (const Hook& h : Hooks()) {
        if (h.name != name) continue;
        const ElfW(Addr) at = base + r.r_offset;
        slots.push_back(Slot{reinterpret_cast<void**>(at), &h, at >= relroStart && at < relroEnd});
      }
    }
  }
  return 1;
}

bool Install() {
  std::vector<Slot> slots;
  dl_iterate_phdr(&FindSlots, &slots);
  if (slots.empty()) return false;
  // The functions the library binds to, looked up as the dynamic linker would: a slot bound
  // lazily still points into the library's own stubs.
  for (const Hook& h : Hooks()) {
    void* real = dlsym(RTLD_DEFAULT, std::string(h.name).c_str());
    if (real == nullptr) return false;
    *h.real = real;
  }
  const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  for (const Slot& s : slots) {
    void* start = reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(s.at) & ~(page - 1));
    if (mprotect(start, page, PROT_READ | PROT_WRITE) != 0) return false;
    __atomic_store_n(s.at, s.hook->hook, __ATOMIC_RELEASE);
    (void)mprotect(start, page, s.readOnly ? PROT_READ : PROT_READ | PROT_WRITE);
  }
  return true;
}

#else

bool Install() { return false; }

#endif

std::mutex budgetsMu;
// Never destroyed, like the budgets it holds: a block freed while the process exits may still
// name one, and the leak checker that runs after static destructors must still find them.
std::vector<MallocBudget*>& spareBudgets = *new std::vector<MallocBudget*>();

// The engine calls this where it may collect, before its last try at a large allocation.
void CollectForLargeAllocation() {
  MallocBudget* budget = tBudget;
  if (budget == nullptr || budget->cx == nullptr || JS::RuntimeHeapIsBusy()) return;
  JS_GC(budget->cx);
}

}  // namespace

bool InstallMallocHooks() {
  static const bool installed = [] {
    if (!Install()) return false;
    JS::SetProcessLargeAllocationFailureCallback(&CollectForLargeAllocation);
    return true;
  }();
  return installed;
}

MallocBudget* AcquireBudget(size_t limit, JSContext* cx) {
  MallocBudget* budget = nullptr;
  {
    std::lock_guard lock(budgetsMu);
    if (!spareBudgets.empty()) {
      budget = spareBudgets.back();
      spareBudgets.pop_back();
    }
  }
  if (budget == nullptr) budget = new MallocBudget();  // never freed: see the header
  budget->used.store(0, std::memory_order_relaxed);
  budget->collect.store(false, std::memory_order_relaxed);
  budget->collectedAt.store(0, std::memory_order_relaxed);
  budget->limit = limit;
  budget->cx = cx;
  return budget;
}

void ReleaseBudget(MallocBudget* budget) {
  if (budget == nullptr) return;
  budget->cx = nullptr;
  std::lock_guard lock(budgetsMu);
  spareBudgets.push_back(budget);
}

BudgetScope::BudgetScope(MallocBudget* budget) : previous_(tBudget) { tBudget = budget; }

BudgetScope::~BudgetScope() { tBudget = previous_; }

}  // namespace vantle::js::detail
