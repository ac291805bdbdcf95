/*
 * Translates the numbers in Qt's input events into the classic key codes and bit masks that the
 * logic's handlers compare against. The functions are plain lookups that keep no state, so they
 * can be called in any order. A key without a classic code gives 0, and modifiers or buttons
 * without a classic bit are left out of the mask.
 */
#include <QChar>
#include <Qt>

#include "hosts/qt/qt_ui.h"

// The classic key and mouse numbers that the logic's key and mouse handlers see.
namespace zephyra::platform {

// Ranges are mapped by arithmetic, single keys by the switch, and the remaining Latin-1 characters
// at the end. The switch has to come before that last step: Qt numbers punctuation by its
// character, so an apostrophe is 39 and would otherwise pass for the right arrow.
int QtUi::classicKeyCode(int key, int modifiers) {
  const bool pad = (modifiers & Qt::KeypadModifier) != 0;
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return key;  // 65..90
  // Keypad digits have codes of their own: 5 on the keypad gives 96 + 5 = 101, 5 in the top row
  // stays 53.
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return pad ? 96 + (key - Qt::Key_0) : key;
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return 112 + (key - Qt::Key_F1);
  switch (key) {
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return 9;
    case Qt::Key_Clear: return 12;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 13;
    case Qt::Key_Shift: return 16;
    case Qt::Key_Control: return 17;
    case Qt::Key_Alt: return 18;
    case Qt::Key_Pause: return 19;
    case Qt::Key_CapsLock: return 20;
    case Qt::Key_Escape: return 27;
    case Qt::Key_Space: return 32;
    case Qt::Key_PageUp: return 33;
    case Qt::Key_PageDown: return 34;
    case Qt::Key_End: return 35;
    case Qt::Key_Home: return 36;
    case Qt::Key_Left: return 37;
    case Qt::Key_Up: return 38;
    case Qt::Key_Right: return 39;
    case Qt::Key_Down: return 40;
    case Qt::Key_Print: return 42;
    case Qt::Key_Insert: return 45;
    case Qt::Key_Delete: return 46;
    case Qt::Key_Help: return 47;
    case Qt::Key_Meta: return 91;
    case Qt::Key_Menu: return 93;
    case Qt::Key_NumLock: return 144;
    case Qt::Key_ScrollLock: return 145;
    // Off the keypad an operator gives the US key that types it: the asterisk shares the key of 8,
    // hence 56.
    case Qt::Key_Asterisk: return pad ? 106 : 56;
    case Qt::Key_Plus: return pad ? 107 : 187;
    case Qt::Key_Minus: return pad ? 109 : 189;
    case Qt::Key_Period: return pad ? 110 : 190;
    case Qt::Key_Comma: return pad ? 110 : 188;
    case Qt::Key_Slash: return pad ? 111 : 191;
    case Qt::Key_Equal: return 187;
    // Both characters of a US key give one code, so holding Shift does not change what a handler
    // sees.
    case Qt::Key_Semicolon:
    case Qt::Key_Colon: return 186;
    case Qt::Key_Less: return 188;
    case Qt::Key_Greater: return 190;
    case Qt::Key_Question: return 191;
    case Qt::Key_Underscore: return 189;
    case Qt::Key_QuoteLeft:
    case Qt::Key_AsciiTilde: return 192;
    case Qt::Key_BracketLeft:
    case Qt::Key_BraceLeft: return 219;
    case Qt::Key_Backslash:
    case Qt::Key_Bar: return 220;
    case Qt::Key_BracketRight:
    case Qt::Key_BraceRight: return 221;
    case Qt::Key_Apostrophe:
    case Qt::Key_QuoteDbl: return 222;
    // Shifted digits of a US keyboard: the key of the digit.
    case Qt::Key_ParenRight: return 48;
    case Qt::Key_Exclam: return 49;
    case Qt::Key_At: return 50;
    case Qt::Key_NumberSign: return 51;
    case Qt::Key_Dollar: return 52;
    case Qt::Key_Percent: return 53;
    case Qt::Key_AsciiCircum: return 54;
    case Qt::Key_Ampersand: return 55;
    case Qt::Key_ParenLeft: return 57;
    default: break;
  }
  // Other Latin-1 letters: their upper-case code.
  if (key > 0 && key < 256) return QChar(key).toUpper().unicode() < 256 ? QChar(key).toUpper().unicode() : 0;
  // Reached by keys from 256 up that the switch does not name. The step above also gives 0 when
  // the upper-case letter leaves Latin-1, as 0xFF does (it becomes U+0178).
  return 0;
}

// The bits add up: Shift with Alt gives ShiftKey | AltKey. The keypad and Meta flags are dropped.
int QtUi::classicShift(int modifiers) {
  int s = 0;
  if (modifiers & Qt::ShiftModifier) s |= ui::ShiftKey;
  if (modifiers & Qt::ControlModifier) s |= ui::CtrlKey;
  if (modifiers & Qt::AltModifier) s |= ui::AltKey;
  return s;
}

// Takes a mask, so several held buttons give several bits; side buttons alone give 0.
int QtUi::classicButtons(int buttons) {
  int b = 0;
  if (buttons & Qt::LeftButton) b |= ui::LeftButton;
  if (buttons & Qt::RightButton) b |= ui::RightButton;
  if (buttons & Qt::MiddleButton) b |= ui::MiddleButton;
  return b;
}

}  // namespace zephyra::platform
