/*
 * Carries out a layout switch and reset on the objects passed in, with no windows. The switch
 * writes the chosen number to the store before loading that layout's files, and the reset saves
 * each file in turn.
 */
#include "shell/LayoutSwitch.h"

#include "core/Appearance.h"
#include "core/Options.h"
#include "core/SettingsStore.h"

void SwitchLayoutData(int nLayout, COptions& options, CAppearanceSettings& appearance, CMySettingsStore& store,
                      const std::function<void()>& fnFlushPending)
{
    if (fnFlushPending) fnFlushPending();

    const bool bFullScreen = options.m_bFullScreen;
    options.m_bFullScreen = false;

    options.m_nLayout = nLayout;
    store.Write("m_nLayout", nLayout);

    options.Load(nLayout);
    appearance.Load(nLayout, options);

    if (options.m_standard.centreLong == ECentreMode::Point) options.SetCentreToHome(false);

    if (bFullScreen) options.m_bFullScreen = true;
}

bool ResetLayoutData(COptions& options, CAppearanceSettings& appearance)
{
    options.SetDefaults(false);
    ++options.m_nChanges;
    bool bOk = options.Save(options.m_nLayout);
    appearance.SetDefaults();
    // The appearance is saved even after a failed options save, and the && keeps that earlier
    // failure in the result.
    bOk = appearance.Save(options.m_nLayout) && bOk;
    return bOk;
}
