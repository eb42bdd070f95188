// Fails to compile when a typedef of the public header does not match the
// engine's declaration of the operation in that slot. Enumerations count as
// their underlying integer, which is how C hosts pass them; every other part
// of a signature must be the same type.
#include <type_traits>

#include "slot_decls.inc"
#include "qbstd/entry/entry_table.h"
#include "qbstd/entry/host_iface.h"
#include "rvqb/rvqb.h"

namespace {

template <typename T>
struct abi;  // abi<T>::type: T with each enumeration replaced by its underlying type

template <typename T, bool E = std::is_enum_v<T>>
struct abi_leaf {
  using type = T;
};
template <typename T>
struct abi_leaf<T, true> {
  using type = std::underlying_type_t<T>;
};
template <typename T>
struct abi {
  using type = typename abi_leaf<T>::type;
};
template <typename T>
struct abi<const T> {
  using type = const typename abi<T>::type;
};
template <typename T>
struct abi<T*> {
  using type = typename abi<T>::type*;
};
template <typename T, unsigned long N>
struct abi<T[N]> {
  using type = typename abi<T>::type[N];
};
template <typename R, typename... A>
struct abi<R(A...)> {
  using type = typename abi<R>::type(typename abi<A>::type...);
};
template <typename R, typename... A>
struct abi<R(A..., ...)> {
  using type = typename abi<R>::type(typename abi<A>::type..., ...);
};

template <typename Public, typename Engine>
constexpr bool same_abi = std::is_same_v<typename abi<Public>::type, typename abi<Engine>::type>;

}  // namespace

#define SLOT(n, op) \
  static_assert(same_abi<rvqb_fn_##op, decltype(&op)>, "slot " #n ": rvqb_fn_" #op " differs from the engine's " #op);
#define SLOT_AS(n, name, body) \
  static_assert(same_abi<rvqb_fn_##name, decltype(&body)>, "slot " #n ": rvqb_fn_" #name " differs from the engine's " #body);
#include "qbstd/entry/slots.def"

// The host records against the engine's. (The exports and the slots rvqb fills
// itself are declared beside the engine's exports, whose C names clash with
// the public ones in one translation unit; the host tests call them.)
#define SAME_AT(pub, eng, member) static_assert(offsetof(pub, member) == offsetof(eng, member));
SAME_AT(rvqb_host_services, host_services, create_pool)
SAME_AT(rvqb_host_services, host_services, current_task)
SAME_AT(rvqb_host_services, host_services, create_task_key)
SAME_AT(rvqb_host_services, host_services, release_task_key)
SAME_AT(rvqb_host_pool, host_pool, release)
SAME_AT(rvqb_host_pool, host_pool, allocate)
SAME_AT(rvqb_host_pool, host_pool, free_block)
SAME_AT(rvqb_host_task, host_task, get_task_value)
static_assert(RVQB_SLOT_COUNT == ENTRY_SLOT_COUNT);

int main() { return 0; }
