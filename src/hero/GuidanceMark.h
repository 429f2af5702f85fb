#pragma once

namespace outpost {

// What the guidance marker points at after the hero's stack changed.
enum class GuidanceMark {
    Keep,             // leave the marker as it is
    Remove,           // every site is built: no marker
    Mine,             // the mine's deposits
    Exchanger,        // the exchanger building (tutorial)
    Leveling,         // the armoury building (tutorial)
    Site,             // the construction site being built
    NearestResource,  // the nearest standing deposit, looked up again every half second
};

// What the choice reads: saved keys and the hero's state.
struct GuidanceState {
    int mainBuildActivate = 0;       // saved "MainBuildActivate"
    bool mineAbsent = false;         // the mine's mark target is missing or hidden: not built yet
    int tutorialFinger = 0;          // saved "TutorialFinger"
    int tutorialFingerLeveling = 0;  // saved "TutorialFingerLeveling"
    int savedResources = 0;          // saved "Resources"
    bool tutorialFingerStarted = false;
    bool sitesLeft = false;  // the current site index is within the list of sites
    bool siteLive = false;   // ... and that site exists
    int carried = 0;         // the hero's resources
    int siteNeeds = 0;       // what that site still needs
};

GuidanceMark ChooseGuidanceMark(const GuidanceState& s);

}  // namespace outpost
