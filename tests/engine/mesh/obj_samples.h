// OBJ text in the style other programs write, for the reader's and the commands' tests.
#pragma once

// A cube as a modelling program exports it: header, material library, object name, smoothing
// off, a material, quads with v/vt/vn corners and a normal per face.
inline const char* kExportedCube = R"(# Blender 3.4.1
# www.blender.org
mtllib cube.mtl
o Cube
v 1.000000 1.000000 -1.000000
v 1.000000 -1.000000 -1.000000
v 1.000000 1.000000 1.000000
v 1.000000 -1.000000 1.000000
v -1.000000 1.000000 -1.000000
v -1.000000 -1.000000 -1.000000
v -1.000000 1.000000 1.000000
v -1.000000 -1.000000 1.000000
vn -0.0000 1.0000 -0.0000
vn -0.0000 -0.0000 1.0000
vn -1.0000 -0.0000 -0.0000
vn -0.0000 -1.0000 -0.0000
vn 1.0000 -0.0000 -0.0000
vn -0.0000 -0.0000 -1.0000
vt 0.625000 0.500000
vt 0.375000 0.500000
vt 0.625000 0.750000
vt 0.375000 0.750000
vt 0.875000 0.500000
vt 0.625000 0.250000
vt 0.125000 0.500000
vt 0.375000 0.250000
vt 0.875000 0.750000
vt 0.625000 1.000000
vt 0.625000 0.000000
vt 0.375000 1.000000
vt 0.375000 0.000000
vt 0.125000 0.750000
s 0
usemtl Material
f 1/1/1 5/5/1 7/9/1 3/3/1
f 4/10/2 3/3/2 7/9/2 8/12/2
f 8/12/3 7/9/3 5/5/3 6/11/3
f 6/6/4 2/2/4 4/4/4 8/13/4
f 2/2/5 1/1/5 3/3/5 4/4/5
f 6/7/6 5/5/6 1/1/6 2/2/6
)";
