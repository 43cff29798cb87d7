# The yardstick rows of the generator benchmark, measured inside Blender
# (run as: blender -b --factory-startup --python blender_generators.py).
#
# Each case is a geometry-nodes modifier on an empty mesh object. The case is
# evaluated once (the first, cold evaluation), then re-evaluated several
# times with its size input changed before every update, as an animated
# parameter does; each update is timed around the evaluated depsgraph update
# and the median is printed. The evaluated mesh's counts are printed too, so
# that the reader can see the work really happened.
#
# Cases:
#   grid    a 1000 x 1000 vertex grid (999 x 999 quads), size 10
#   cube    a cube of 101 x 101 x 101 vertices a side (the surface of a box
#           divided 100 times along each axis), size 2
#   lattice three families of 101 x 101 lines of 101 vertices along x, y
#           and z (the polylines of a box lattice divided 100 times; each
#           family has its own vertices)
#
# Output lines: "KVBL <case> cold_ms=<t> median_ms=<t> verts=<n> faces=<n> edges=<n>"
import statistics
import sys
import time

import bpy

UPDATES = 5


def new_tree(name):
    ng = bpy.data.node_groups.new(name, "GeometryNodeTree")
    ng.inputs.new("NodeSocketGeometry", "Geometry")
    ng.inputs.new("NodeSocketFloat", "Size")
    ng.outputs.new("NodeSocketGeometry", "Geometry")
    gin = ng.nodes.new("NodeGroupInput")
    gout = ng.nodes.new("NodeGroupOutput")
    return ng, gin, gout


def grid_tree():
    ng, gin, gout = new_tree("grid")
    g = ng.nodes.new("GeometryNodeMeshGrid")
    g.inputs["Vertices X"].default_value = 1000
    g.inputs["Vertices Y"].default_value = 1000
    ng.links.new(gin.outputs["Size"], g.inputs["Size X"])
    ng.links.new(gin.outputs["Size"], g.inputs["Size Y"])
    ng.links.new(g.outputs["Mesh"], gout.inputs["Geometry"])
    return ng, 10.0


def cube_tree():
    ng, gin, gout = new_tree("cube")
    c = ng.nodes.new("GeometryNodeMeshCube")
    c.inputs["Vertices X"].default_value = 101
    c.inputs["Vertices Y"].default_value = 101
    c.inputs["Vertices Z"].default_value = 101
    comb = ng.nodes.new("ShaderNodeCombineXYZ")
    comb.inputs[1].default_value = 2.0
    comb.inputs[2].default_value = 2.0
    ng.links.new(gin.outputs["Size"], comb.inputs[0])
    ng.links.new(comb.outputs[0], c.inputs["Size"])
    ng.links.new(c.outputs["Mesh"], gout.inputs["Geometry"])
    return ng, 2.0


def lattice_tree():
    # A line of 101 vertices along one axis instanced on a 101 x 101 grid of
    # points in the plane of the other two, for each axis; the instances are
    # made real and joined.
    ng, gin, gout = new_tree("lattice")
    join = ng.nodes.new("GeometryNodeJoinGeometry")
    rotations = [(0.0, 0.0, 0.0), (0.0, 1.5707964, 0.0), (1.5707964, 0.0, 0.0)]
    for rot in rotations:
        line = ng.nodes.new("GeometryNodeMeshLine")
        line.mode = "END_POINTS"
        line.inputs["Count"].default_value = 101
        line.inputs["Start Location"].default_value = (0.0, 0.0, -1.0)
        end = ng.nodes.new("ShaderNodeCombineXYZ")
        end.inputs[0].default_value = 0.0
        end.inputs[1].default_value = 0.0
        ng.links.new(gin.outputs["Size"], end.inputs[2])
        ng.links.new(end.outputs[0], line.inputs["Offset"])
        grid = ng.nodes.new("GeometryNodeMeshGrid")
        grid.inputs["Vertices X"].default_value = 101
        grid.inputs["Vertices Y"].default_value = 101
        grid.inputs["Size X"].default_value = 2.0
        grid.inputs["Size Y"].default_value = 2.0
        inst = ng.nodes.new("GeometryNodeInstanceOnPoints")
        ng.links.new(grid.outputs["Mesh"], inst.inputs["Points"])
        ng.links.new(line.outputs["Mesh"], inst.inputs["Instance"])
        real = ng.nodes.new("GeometryNodeRealizeInstances")
        ng.links.new(inst.outputs["Instances"], real.inputs["Geometry"])
        xf = ng.nodes.new("GeometryNodeTransform")
        xf.inputs["Rotation"].default_value = rot
        ng.links.new(real.outputs["Geometry"], xf.inputs["Geometry"])
        ng.links.new(xf.outputs["Geometry"], join.inputs["Geometry"])
    ng.links.new(join.outputs["Geometry"], gout.inputs["Geometry"])
    return ng, 2.0


def measure(name, build):
    ng, size = build()
    mesh = bpy.data.meshes.new(name)
    obj = bpy.data.objects.new(name, mesh)
    bpy.context.scene.collection.objects.link(obj)
    mod = obj.modifiers.new("gn", "NODES")
    mod.node_group = ng
    key = ng.inputs["Size"].identifier
    layer = bpy.context.view_layer

    def update(value):
        mod[key] = value
        obj.update_tag()
        t0 = time.perf_counter()
        layer.update()
        return (time.perf_counter() - t0) * 1000.0

    cold = update(size)
    times = []
    for i in range(UPDATES):
        times.append(update(size + 0.01 * (i + 1)))
    ev = obj.evaluated_get(bpy.context.evaluated_depsgraph_get()).data
    print("KVBL %s cold_ms=%.3f median_ms=%.3f verts=%d faces=%d edges=%d"
          % (name, cold, statistics.median(times), len(ev.vertices), len(ev.polygons),
             len(ev.edges)))
    sys.stdout.flush()
    bpy.context.scene.collection.objects.unlink(obj)


# The depsgraph evaluates the scene's objects; start from an empty scene.
for o in list(bpy.context.scene.objects):
    bpy.data.objects.remove(o, do_unlink=True)
print("KVBL version %s" % bpy.app.version_string)
for name, build in (("grid", grid_tree), ("cube", cube_tree), ("lattice", lattice_tree)):
    measure(name, build)
