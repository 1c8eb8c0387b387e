// A qemu-user TCG plugin that counts the guest instructions a program
// executes and prints the total to standard error when it ends:
//   qemu-aarch64 -plugin ./libqemu_instruction_count.so PROGRAM ...
// Each translated block adds its length to one counter as it runs, inline,
// so that counting costs no call. The count is the program's alone: it does
// not drift with the load of the machine that emulates it.
//
// qemu ships no header for plugins with its Debian package; the few
// declarations used here are those of qemu 7.2's include/qemu/qemu-plugin.h,
// plugin API version 1.
#include <cinttypes>
#include <cstddef>
#include <cstdint>
#include <cstdio>

extern "C" {

using qemu_plugin_id_t = std::uint64_t;
struct qemu_info_t;  // not read
struct qemu_plugin_tb;
enum qemu_plugin_op { QEMU_PLUGIN_INLINE_ADD_U64 };
using qemu_plugin_vcpu_tb_trans_cb_t = void (*)(qemu_plugin_id_t, qemu_plugin_tb*);
using qemu_plugin_udata_cb_t = void (*)(qemu_plugin_id_t, void*);

void qemu_plugin_register_vcpu_tb_trans_cb(qemu_plugin_id_t, qemu_plugin_vcpu_tb_trans_cb_t);
std::size_t qemu_plugin_tb_n_insns(const qemu_plugin_tb*);
void qemu_plugin_register_vcpu_tb_exec_inline(qemu_plugin_tb*, qemu_plugin_op, void*, std::uint64_t);
void qemu_plugin_register_atexit_cb(qemu_plugin_id_t, qemu_plugin_udata_cb_t, void*);

__attribute__((visibility("default"))) extern const int qemu_plugin_version;
__attribute__((visibility("default"))) int qemu_plugin_install(qemu_plugin_id_t, const qemu_info_t*, int, char**);
}

// The programs counted run one thread: one counter, no atomics.
static std::uint64_t instructions = 0;

const int qemu_plugin_version = 1;

static void countBlock(qemu_plugin_id_t, qemu_plugin_tb* block) {
  qemu_plugin_register_vcpu_tb_exec_inline(block, QEMU_PLUGIN_INLINE_ADD_U64, &instructions,
                                           qemu_plugin_tb_n_insns(block));
}

static void printTotal(qemu_plugin_id_t, void*) {
  std::fprintf(stderr, "guest instructions: %" PRIu64 "\n", instructions);
}

int qemu_plugin_install(qemu_plugin_id_t id, const qemu_info_t*, int, char**) {
  qemu_plugin_register_vcpu_tb_trans_cb(id, countBlock);
  qemu_plugin_register_atexit_cb(id, printTotal, nullptr);
  return 0;
}
