// The texts of the multimedia result codes, as the system's error-text calls give them.
#include "platform/midi_device.h"

namespace zephyra::platform {

// Looks the code up in a fixed table and writes text only on a match, so after a false return the
// caller's string is as it was. NoError counts as a match: code 0 gives true and a sentence, so
// true does not mean that something failed.
bool classicMidiErrorText(int code, std::string& text) {
  const char* t = nullptr;
  switch (code) {
    case mmsys::NoError: t = "The specified command was carried out."; break;
    case mmsys::Error: t = "Undefined external error."; break;
    case mmsys::BadDeviceId: t = "The device ID is out of range."; break;
    case mmsys::NotEnabled: t = "The driver was not enabled."; break;
    case mmsys::Allocated:
      t = "The specified device is already in use. Wait until it is free, and then try again.";
      break;
    case mmsys::InvalHandle: t = "The specified device handle is invalid."; break;
    case mmsys::NoDriver: t = "There is no driver installed on your system."; break;
    case mmsys::NoMem: t = "The system is out of memory or resources. Please close some applications."; break;
    case mmsys::NotSupported: t = "The driver does not support this function."; break;
    // The mmsys constants step from NotSupported = 8 to InvalFlag = 10, so this code stands as a
    // bare number; without the case, 9 would fall to the default and return false.
    case 9: t = "The error number is not defined in the system."; break;
    case mmsys::InvalFlag: t = "An invalid flag was passed to a system function."; break;
    case mmsys::InvalParam: t = "An invalid parameter was passed to a system function."; break;
    case mmsys::Unprepared:
      t = "The header is not prepared. Prepare the header, and then try again.";
      break;
    case mmsys::StillPlaying: t = "The buffer cannot be closed because it is still playing."; break;
    case mmsys::NoMap: t = "There is no MIDI map. Check the MIDI setup."; break;
    case mmsys::NotReady: t = "The hardware is busy."; break;
    case mmsys::NoDevice:
      t = "There is no MIDI device installed on the system for the current MIDI setup. Check the MIDI setup.";
      break;
    case mmsys::InvalidSetup: t = "The current MIDI setup is damaged. Check the MIDI setup."; break;
    // Codes outside the table, such as 12 or 70, leave here, so t is never null at the assignment
    // below.
    default: return false;
  }
  text = t;
  return true;
}

}  // namespace zephyra::platform
