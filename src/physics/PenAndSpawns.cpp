// The pen's count, where animals (re)appear, and the round's restart.
#include <algorithm>

#include "physics/PhysicsEngineParts.h"
#include "platform/Seams.h"

using namespace physics_parts;

// Turns overlap with the pen box into the pen's count and lost-round flag, and puts animals at
// random points on the farm. The pen half compares the bodies overlapping now with those kept from
// the previous call, and hands only the differences to onTrigger, which sorts them by the kind of
// object. The placing half starts in syncMeshTransform, which reads a body's pose and calls
// respawnActor once it is outside the play area. That draws points until one is clear of the
// animals already placed, then moves the body there.
void PhysicsEngine::reportPenChanges()
{
    if (!penTrigger) return;
    // Bodies whose shapes really overlap the pen box: the broadphase pairs only say the bounding
    // boxes meet, so look at the contact points the step computed for each pair.
    std::vector<btRigidBody*> current;
    btManifoldArray manifolds;
    btBroadphasePairArray& pairs = penTrigger->getOverlappingPairCache()->getOverlappingPairArray();
    for (int i = 0; i < pairs.size(); ++i) {
        const btBroadphasePair& pair = pairs[i];
        auto* object0 = static_cast<btCollisionObject*>(pair.m_pProxy0->m_clientObject);
        auto* object1 = static_cast<btCollisionObject*>(pair.m_pProxy1->m_clientObject);
        btRigidBody* other = btRigidBody::upcast(object0 == penTrigger.get() ? object1 : object0);
        if (other == nullptr) continue;
        // The trigger's own pair cache only lists who is near; the collision algorithm holding the
        // contacts belongs to the world's pair for the same two proxies.
        const btBroadphasePair* worldPair = dynamicsWorld->getPairCache()->findPair(pair.m_pProxy0, pair.m_pProxy1);
        if (worldPair == nullptr || worldPair->m_algorithm == nullptr) continue;
        // getAllContactManifolds appends, so without this the previous pair's contacts would count
        // for this body too.
        manifolds.resize(0);
        worldPair->m_algorithm->getAllContactManifolds(manifolds);
        bool overlapping = false;
        // Bullet also keeps contact points that are slightly apart; only a negative distance is
        // real penetration.
        for (int m = 0; m < manifolds.size() && !overlapping; ++m)
            for (int c = 0; c < manifolds[m]->getNumContacts() && !overlapping; ++c)
                overlapping = manifolds[m]->getContactPoint(c).getDistance() < 0.0f;
        if (overlapping) current.push_back(other);
    }

    // If A and B overlapped before and B and C do now, C is reported found, A lost, and B not at
    // all. Walking the vectors rather than the sets keeps the order of reports independent of
    // hashing.
    std::vector<TriggerPair> changes;
    std::unordered_set<btRigidBody*> now(current.begin(), current.end());
    for (btRigidBody* body : current)
        if (!penOverlaps.count(body)) changes.push_back({penTrigger.get(), body, TriggerStatus::TouchFound});
    for (btRigidBody* body : penOverlapOrder)
        if (!now.count(body) && penOverlaps.count(body))
            changes.push_back({penTrigger.get(), body, TriggerStatus::TouchLost});
    penOverlaps = std::move(now);
    penOverlapOrder = std::move(current);
    if (!changes.empty()) onTrigger(changes.data(), changes.size());
}

void PhysicsEngine::onTrigger(const TriggerPair* pairs, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        const TriggerPair& pair = pairs[i];
        if (pair.triggerActor == nullptr || pair.triggerActor != penTrigger.get()) continue;
        if (pair.otherActor == nullptr || pair.otherActor->getUserPointer() == nullptr) continue;
        // The farm and a carried squirrel ("pickedUpSquirrel") do not count.
        switch (objectKind(pair.otherActor->getUserPointer()).pen) {
        case PenRole::LosesRound:
            // Leaving the pen does not undo this; the flag stays set until reset().
            if (pair.status == TriggerStatus::TouchFound) squirrelInPen = true;
            break;
        case PenRole::Collected:
            if (pair.status == TriggerStatus::TouchFound)
                chickensInPen.insert(pair.otherActor);
            else
                chickensInPen.erase(pair.otherActor);
            break;
        case PenRole::Ignored: break;
        }
    }
}

glm::vec3 PhysicsEngine::randomSpawnPoint()
{
    if (!spawnGenerator) spawnGenerator.emplace(seams::spawnSeed());
    // The top 24 bits of a 32-bit draw fit a float exactly, so the result stays below 1: the
    // largest is 16777215 / 16777216.
    const auto uniform = [this]() { return float((*spawnGenerator)() >> 8) / 16777216.0f; };
    // A point is refused only when it lies inside the exclusion box on all three axes. There is no
    // limit on tries, so the spawn range must reach beyond that box.
    while (true) {
        const float x = kTuning.spawnLowestXZ + kTuning.spawnSpanXZ * uniform();
        const float z = kTuning.spawnLowestXZ + kTuning.spawnSpanXZ * uniform();
        const glm::vec3 candidate(x, kTuning.spawnY, z);
        const glm::vec3 offset = glm::abs(candidate - kTuning.spawnExclusionCentre);
        if (offset.x > kTuning.spawnExclusionHalfExtents.x || offset.y > kTuning.spawnExclusionHalfExtents.y ||
            offset.z > kTuning.spawnExclusionHalfExtents.z)
            return candidate;
    }
}

void PhysicsEngine::reseedSpawnGenerator(uint32_t seed) { spawnGenerator.emplace(seed); }

std::vector<btRigidBody*> PhysicsEngine::placedAnimals() const
{
    std::vector<btRigidBody*> placed;
    // A body with a saved mask still waits for its first respawn and occupies no place yet.
    for (const auto& [body, storage] : actors)
        if (storage->dynamic && !storage->maskBeforeFirstRespawn) placed.push_back(body);
    return placed;
}

bool PhysicsEngine::withinReachOfAny(const btVector3& centre, btScalar reach,
                                     const std::vector<btRigidBody*>& others) const
{
    for (btRigidBody* other : others) {
        // Compares squared distances of bounding spheres: reaches 1 and 2 crowd below a distance
        // of 3, and exactly 3 is clear. Every body in the list must still be in actors, or at()
        // throws.
        const btScalar apart = reach + actors.at(other)->reach;
        if (other->getWorldTransform().getOrigin().distance2(centre) < apart * apart) return true;
    }
    return false;
}

glm::vec3 PhysicsEngine::spawnPointClearOfOthers(btRigidBody* actor, const ActorStorage& storage)
{
    // Only drawn again on a crowding: with room around every draw the points are those of the
    // generator alone, as a seeded run expects.
    std::vector<btRigidBody*> others = placedAnimals();
    // The actor's old place must not block its new one.
    others.erase(std::remove(others.begin(), others.end(), actor), others.end());
    const btQuaternion turn = actor->getWorldTransform().getRotation();
    glm::vec3 spawn = randomSpawnPoint();
    // The first point is already drawn, so spawnDraws caps the total. With 3, the first two are
    // tested and the third is returned untested, which keeps a crowded farm from looping forever.
    for (int draw = 1; draw < kTuning.spawnDraws; ++draw) {
        // The spawn point is the model's origin, while reach is measured from the centre of mass,
        // so the offset is turned with the body first.
        const btVector3 centre = btVector3(spawn.x, spawn.y, spawn.z) + quatRotate(turn, storage.centreOfMass);
        if (!withinReachOfAny(centre, storage.reach, others)) break;
        spawn = randomSpawnPoint();
    }
    return spawn;
}

glm::mat4 PhysicsEngine::respawnActor(btRigidBody* actor)
{
    auto found = actors.find(actor);
    if (actor == nullptr || found == actors.end()) return glm::mat4(1.0f);
    ActorStorage& storage = *found->second;
    if (storage.maskBeforeFirstRespawn) {
        actor->getBroadphaseHandle()->m_collisionFilterMask = *storage.maskBeforeFirstRespawn;
        // From here on placedAnimals() counts this body.
        storage.maskBeforeFirstRespawn.reset();
    }
    btTransform pose = actorPose(actor, storage.centreOfMass);
    const glm::vec3 spawn = storage.dynamic ? spawnPointClearOfOthers(actor, storage) : randomSpawnPoint();
    // Only the origin changes; the animal keeps its heading.
    pose.setOrigin(btVector3(spawn.x, spawn.y, spawn.z));
    placeBody(*dynamicsWorld, actor, pose, storage.centreOfMass);
    if (storage.dynamic) {
        // Otherwise the speed gathered while falling would carry on at the new place.
        actor->setLinearVelocity(btVector3(0, 0, 0));
        actor->setAngularVelocity(btVector3(0, 0, 0));
    }
    return toMat4(pose);
}

glm::mat4 PhysicsEngine::syncMeshTransform(btRigidBody* actor)
{
    auto found = actors.find(actor);
    if (actor == nullptr || found == actors.end()) return glm::mat4(1.0f);
    const btTransform pose = actorPose(actor, found->second->centreOfMass);
    const btVector3& p = pose.getOrigin();
    if (outsidePlayArea(p)) return respawnActor(actor);
    return toMat4(pose);
}

// Moves the player back and clears the lost-round flag; it respawns no animal itself.
void PhysicsEngine::reset()
{
    if (controller) controller->setFootPosition(kTuning.playerStart);
    dropCarried();
    squirrelInPen = false;
}
