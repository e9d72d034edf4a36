// The part the window plays: it runs a knock service of its own, or it is the
// control panel of the installed Windows service. Each part is one set of
// operations; the window chooses once, when it is created, and keeps that
// choice for its life, so nothing else asks which part it plays.
#ifndef DADERI_UI_WINDOW_ROLE_H
#define DADERI_UI_WINDOW_ROLE_H

struct WindowRole {
  // The commands behind the buttons whose work differs between the parts
  // (Clear Log View is the same in both). UI thread, one at a time.
  void (*start)();
  void (*stop)();
  void (*saveConfig)();
  void (*cleanExpired)();
  void (*deleteRules)();
  void (*resetFirewall)();
  void (*undoStrict)();
  // Every second: the status line, the whitelist view and, as the panel, the
  // lines the service added to the log file.
  void (*refreshEachTick)();
  // Once the window stands, its settings are loaded and its start lines are
  // logged.
  void (*begin)();
};

// Asks the service manager whether the installed service runs this program
// file: the panel if it does, the window's own knock service otherwise. The
// panel takes over the log pane here, before the window logs its first line.
const WindowRole& ChooseWindowRole();

#endif
