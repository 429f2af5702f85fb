#include "hero/GuidanceMark.h"

namespace outpost {

GuidanceMark ChooseGuidanceMark(const GuidanceState& s) {
    if (s.mainBuildActivate != 0) return GuidanceMark::Mine;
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
