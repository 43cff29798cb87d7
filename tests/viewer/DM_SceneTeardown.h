// Ends a test's scene: viewports are feels of the interface, not of the
// scene, so the test deletes them once the scene has gone.
#pragma once

#include "viewer/DM_SceneManager.h"
#include "viewer/DM_Viewport.h"

#include <memory>
#include <vector>

inline void DMdeleteScene(std::unique_ptr<DM_SceneManager> &scene)
{
    std::vector<DM_Viewport *> all;
    for (int i = 0; scene && i < scene->viewports().entries(); i++)
        all.push_back(scene->viewports()(i));
    scene.reset();
    for (DM_Viewport *vp : all)
        delete vp;
}
