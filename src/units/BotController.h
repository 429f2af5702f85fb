#pragma once

#include "platform/core/Component.h"

namespace outpost {

// A unit of either side, as the level controller sees it. The level controller keeps its
// registries of units as Refs to this class and gives them their orders through it; the
// unit behaviour implements each order. Nothing here decides how a unit moves or fights.
class BotController : public Component {
public:
    // Set while the unit turns back to defend its own headquarters; a wave start clears it.
    bool isDefendBase = false;

    bool IsDefendBase() const { return isDefendBase; }
    void IsDefendBase(bool value) { isDefendBase = value; }

    // The unit's march order: go for the other side's headquarters.
    virtual void MoveToBase() = 0;
    // Dies at once, without reporting its death to the level controller's registries.
    virtual void DieInstantly() = 0;
    // Goes back to the unit's own base point at once.
    virtual void TeleportOnPointBase() = 0;
    // Turns to defend the unit's own headquarters; a unit already defending ignores it.
    virtual void DefendMainBuild() = 0;
    virtual void GetDamage(int damage) = 0;
};

}  // namespace outpost
