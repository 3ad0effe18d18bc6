/*
 * Collects the finished files in memory, encoding the fur once so model and separate PNG share
 * identical bytes.
 */
#include "Assets.h"

std::vector<AssetFile> buildAllAssets()
{
    Bytes fur = encodePng(makeFurImage());
    std::vector<AssetFile> files;
    files.push_back({"FARM0306.glb", buildFarm()});
    files.push_back({"chicken_walkcycle.glb", buildChicken()});
    files.push_back({"squirrel.glb", buildSquirrel(fur)});
    files.push_back({"squirrelImage_0.png", fur});
    return files;
}
