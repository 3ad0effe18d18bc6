#pragma once
// Animals only turn about the vertical: their tipping axes are locked so that they always stand
// upright. A real body resting on a ridge or on a post's tip with its centre of mass off to one
// side tips over and falls; a locked one would balance there for ever, because the ridge pushes
// straight up on its flat underside. So a contact on which an animal rests, where the farm touches
// it with an edge or a corner rather than a face, is turned towards the side its centre of mass
// lies on, more steeply than friction holds: the animal slides off that way, as it would have
// fallen.
#include <btBulletCollisionCommon.h>

// For Bullet's contact-added callback. `mesh` wraps the touched triangle of a static triangle
// mesh (anything else is left alone), `other` the body it touches; `meshIsB` says on which side of
// `point` the mesh is. Only dynamic bodies locked upright are affected.
void tiltContactOffEdge(btManifoldPoint& point, const btCollisionObjectWrapper* mesh,
                        const btCollisionObjectWrapper* other, bool meshIsB);
