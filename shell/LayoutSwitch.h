#pragma once
// The data side of switching and resetting a layout: which files are loaded
// and saved, in which order, and what survives a switch. The frame adds the
// window side (map flags, ribbon sliders, view layout, station tiles).
// No windows here, so it is tested without a display. UI thread only.
#include <functional>

class COptions;
class CAppearanceSettings;
class CMySettingsStore;

// Switches the options and the appearance to layout nLayout:
//  1. fnFlushPending runs first, so a change still waiting for the frame's
//     deferred save (made less than a second ago) is written to the layout
//     being left instead of being lost;
//  2. the full-screen mirror is remembered and cleared;
//  3. m_nLayout = nLayout, written to the store as "m_nLayout";
//  4. the options and then the appearance of that layout are loaded (a
//     layout without files gives the defaults);
//  5. with the centre on home (9997) the centre is set to the home point;
//  6. the full-screen mirror is put back when it was set.
// Selecting the layout in use reloads it from its files.
void SwitchLayoutData(int nLayout, COptions& options, CAppearanceSettings& appearance, CMySettingsStore& store,
                      const std::function<void()>& fnFlushPending);

// Resets the current layout's files: options to their defaults except the
// home point (the change counter counts it), saved at once; the appearance
// to its defaults, saved. The caller then switches to the same layout, which
// reloads everything. Returns false when a file could not be written.
bool ResetLayoutData(COptions& options, CAppearanceSettings& appearance);
