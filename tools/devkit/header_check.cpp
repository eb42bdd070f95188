// Fails to compile when a typedef of the published header does not match the
// engine's declaration of the operation in that slot. Enumerations count as
// their underlying integer, which is how C hosts pass them; every other part
// of a signature must be the same type.
#include <type_traits>

#include "slot_decls.inc"
#include "api/entry_table.h"
#include "memory/host/host_iface.h"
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

// The header checked is the published one, include/rvqb/rvqb.h in the source
// tree: a slot whose engine declaration changes no longer matches it and the
// build stops here. A slot the published header does not have yet (a new
// operation) finds the stand-in below through the using-directive, which
// qualified lookup of the global namespace consults only when the header
// declares no such name; it is skipped here, and the test rvqb_header_current
// asks for the header to be regenerated (tools/devkit/update_header.sh).
struct not_yet_published {};
namespace unpublished {
#define SLOT(n, op) using rvqb_fn_##op = not_yet_published;
#define SLOT_AS(n, name, body) using rvqb_fn_##name = not_yet_published;
#include "api/slots.def"
#undef SLOT
#undef SLOT_AS
}  // namespace unpublished
using namespace unpublished;

template <typename Public, typename Engine>
constexpr bool matches_published =
    std::is_same_v<Public, not_yet_published> || same_abi<Public, Engine>;

// An accessor served by a shared body is published with its own
// declaration's types when it has one (published_constants.inc lists those as
// OWN_TYPED): the typedef is checked against that declaration, and the body
// only holds the same machine words.
namespace own_typed_default {
#define SLOT(n, op)
#define SLOT_AS(n, name, body) struct name;
#include "api/slots.def"
#undef SLOT
#undef SLOT_AS
}  // namespace own_typed_default
namespace own_typed {
using namespace own_typed_default;
}
#define OWN_TYPED(name)                                                                     \
  namespace own_typed {                                                                     \
  using name = std::true_type;                                                              \
  static_assert(matches_published<::rvqb_fn_##name, decltype(&::name)>,                     \
                "the engine's " #name " differs from rvqb_fn_" #name " of include/rvqb/rvqb.h"); \
  }
#include "published_constants.inc"
#undef OWN_TYPED

#define SLOT(n, op)                                                         \
  static_assert(matches_published<::rvqb_fn_##op, decltype(&op)>, "slot " #n \
                ": the engine's " #op " differs from rvqb_fn_" #op " of include/rvqb/rvqb.h");
#define SLOT_AS(n, name, body)                                                \
  static_assert(std::is_same_v<own_typed::name, std::true_type> || matches_published<::rvqb_fn_##name, decltype(&body)>, "slot " #n \
                ": the engine's " #body " differs from rvqb_fn_" #name " of include/rvqb/rvqb.h");
#include "api/slots.def"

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

// The prologue's constants against the engine's (every constant the generator
// published is checked by published_constants.inc, included above).
static_assert(RVQB_REPORT_ERROR == ERR_ERROR && RVQB_REPORT_WARNING == ERR_WARNING &&
              RVQB_REPORT_MEMORY_LIMIT == ERR_MEMORY && RVQB_REPORT_MESSAGE == ERR_MESSAGE);
static_assert(RVQB_ABSENT == QB_ABSENT && RVQB_LIST_END == QB_LIST_END);

int main() { return 0; }
