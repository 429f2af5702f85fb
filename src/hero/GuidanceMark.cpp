#include "hero/GuidanceMark.h"

namespace outpost {

GuidanceMark ChooseGuidanceMark(const GuidanceState& s) {
    // The headquarters starts the mine step at its first start, before the mine is built;
    // until the mine stands the guidance leads through the sites as usual.
    if (s.mainBuildActivate != 0 && !s.mineAbsent) return GuidanceMark::Mine;
    if (s.tutorialFingerStarted) {
        if (s.tutorialFinger == 1)
            return s.savedResources > 0 ? GuidanceMark::Exchanger : GuidanceMark::NearestResource;
        if (s.tutorialFingerLeveling == 1) return GuidanceMark::Leveling;
        return GuidanceMark::Keep;
    }
    if (!s.sitesLeft) return GuidanceMark::Remove;
    if (s.siteLive && s.carried >= s.siteNeeds) return GuidanceMark::Site;
    return GuidanceMark::NearestResource;
}

}  // namespace outpost
