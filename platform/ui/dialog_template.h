// A dialog template as data: the dialog's size and font and its controls with ids, classes,
// texts, styles and rectangles in dialog units (converted with the dialog font's base units:
// x * average character width / 4, y * cell height / 8).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ui {

struct ControlTemplate {
  int id = -1;  // -1: a control the dialog does not refer to
  std::string class_name;
  std::string text;
  uint32_t style = 0;  // WS_VISIBLE is added unless the template says hidden
  int x = 0, y = 0, cx = 0, cy = 0;
  bool hidden = false;
};

struct DialogTemplate {
  int id = 0;
  std::string title;
  int cx = 0, cy = 0;  // dialog units
  uint32_t style = 0;
  std::vector<ControlTemplate> controls;
  // The window's class: "Dialog" (kDialogClass), or "MessageBox" for the framework's message box,
  // which the device's tools list with the shell's boxes.
  std::string window_class = "Dialog";
};

}  // namespace ui
