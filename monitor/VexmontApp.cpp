// Vexmont: shows what Terravane's tracking server publishes. It takes no
// arguments, keeps no settings and ends when its dialog closes.
#include <wx/app.h>

#include "monitor/gui/VexmontDlg.h"

class CVexmontApp : public wxApp {
public:
    bool OnInit() override
    {
        CVexmontDlg dlg;
        dlg.ShowModal();
        return false; // the program ends with the dialog
    }
};

wxIMPLEMENT_APP(CVexmontApp);
