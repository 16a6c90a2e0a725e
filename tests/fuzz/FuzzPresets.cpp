// The user's preset files: "RotatorPresets.xml" and the DX-spot definitions
// and defaults files, each read back as the program reads it at start-up.
#include "feeds/DXSpotDefinition.h"
#include "feeds/DXSpotFavourites.h"
#include "feeds/RotatorPresets.h"
#include "tests/fuzz/FuzzSupport.h"

// Each loader is given the same bytes under its own file name; WriteInput empties the folder
// before each write, so no file from an earlier loader or input is left beside the one being read.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    fuzz::QuietLog();
    const std::string_view sv = fuzz::Bytes(pData, nSize);

    CRotatorPresetList presets;
    // Sorting runs only on a list the loader accepted, and both sorts work on the same copy, so
    // the bearing sort starts from title order.
    if (presets.Load(fuzz::WriteInput(sv, "RotatorPresets.xml"))) {
        std::vector<CRotatorPreset> aPresets = presets.GetPresets();
        SortPresetsByTitle(aPresets);
        SortPresetsByBearing(aPresets);
    }

    CStringArray aTopics;
    if (LoadDXSpotDefinitions(aTopics, fuzz::WriteInput(sv, "DXSpot Definitions.xml"))) {
        SortDXSpotDefinitionsInPlace(aTopics);
        // Every stored topic is also split into fields, even when SetTopic refuses it, so
        // SplitTopic sees topics the definition would reject.
        for (const std::string& strTopic : aTopics) {
            CDXSpotDefinition definition;
            if (definition.SetTopic(strTopic)) {
                definition.Validate();
                definition.GetDescription(true, false);
                definition.GetDescription(false, true);
                definition.GetTopic();
            }
            CStringArray aFields;
            SplitTopic(strTopic, aFields);
        }
    }

    CDXSpotDefaults defaults;
    if (LoadDXSpotDefaults(defaults, fuzz::WriteInput(sv, "Default_DXSpots.xml"))) {
        defaults.Check();
        defaults.GetSquares();
        defaults.GetCodes();
    }
    return 0;
}
