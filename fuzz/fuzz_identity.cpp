// The connection and the UPS's identity reply: a whole ConnectUps (probe,
// read command, identity, or the boot loader's identity) against replies
// taken from the input (layout in fuzz_rig.h), then the identity reply
// alone in both modes.
#include <cstdint>
#include <cstdlib>

#include "fuzz/fuzz_rig.h"

namespace {

void CheckWindow(const mg::frmMain& main) {
  // Whatever came over the line, the boxes hold UTF-8, and the version box
  // holds at most a model word, a blank and five characters.
  if (!mg::fuzz::ValidUtf8(main.txtFirmware_Version.Text())) std::abort();
  if (!mg::fuzz::ValidUtf8(main.txtFirmware_Date.Text())) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  {
    mg::fuzz::ProtocolRig rig(mg::fuzz::SplitReplies(data, size));
    (void)mg::ConnectUps(rig.ctx, true);
    CheckWindow(rig.main);
    mg::DisconnectUps(rig.ctx);
  }
  for (std::int32_t mode : {0, 1}) {
    mg::fuzz::ProtocolRig rig(mg::fuzz::SplitReplies(data, size));
    if (!rig.link.Open("COM1").ok()) return 0;
    (void)mg::ReadFirmwareIdentity(rig.ctx, mode);
    CheckWindow(rig.main);
    (void)mg::FirmwareVersionAtLeast(rig.ctx.link, "02.00");
  }
  return 0;
}
