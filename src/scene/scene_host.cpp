/*
 * Defines the shared hook record, with each entry null until filled.
 */
#include "scene/scene_host.h"

SceneHost g_SceneHost = {};
