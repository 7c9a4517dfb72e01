# Imports a glTF file with Blender's bundled importer and lists every object it made:
# name, world position x, y, z (Blender's +Z up, as the level), type, one per line.
#   blender -b --factory-startup --python blender_objects.py -- FILE.glb OUT.txt
import sys

import numpy

# Debian's Blender 3.4 importer still uses numpy.bool, which numpy 1.24 removed.
numpy.bool = bool

import bpy

args = sys.argv[sys.argv.index('--') + 1:]
bpy.ops.wm.read_factory_settings(use_empty=True)
bpy.ops.import_scene.gltf(filepath=args[0])
with open(args[1], 'w', encoding='utf-8') as out:
    for o in bpy.context.scene.objects:
        p = o.matrix_world.translation
        out.write('%s\t%.6f\t%.6f\t%.6f\t%s\n' % (o.name, p.x, p.y, p.z, o.type))
