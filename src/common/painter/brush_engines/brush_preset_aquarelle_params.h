#pragma once

// The block of preset values every aquarelle brush keeps a copy of; the engines and the prerender
// engine read these fields through their brush.
class BrushPresetAquarelle {
public:
    struct Params {
        bool grain_follow_shape_size = false;
        bool grain_follow_shape_rotation = false;
        double grain_scale = 1.0;
        bool grain_random_splat = false;
        double paper_structure_influence = 1.0;
        double splat_spacing = 0.1;
        double splat_opacity = 1.0;
        double splat_opacity_jitter = 0.0;
        bool brush_rotation_follow = false;
        double splat_rotation = 0.0;
    };
};
