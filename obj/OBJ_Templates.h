// The parameter template arrays of the eight object operator types. Saved
// projects store object parameters by token and channel name, so the
// tokens, type codes, defaults, ranges, menus and the order of every array
// are fixed.
#pragma once

class PRM_Template;

// Type-code bit that marks the second copy of a parameter block.
enum { OBJ_TEMPLATE_ALT_COPY = 0x10000000 };

PRM_Template *OBJgetCameraTemplates();
PRM_Template *OBJgetGeometryTemplates();
PRM_Template *OBJgetNullTemplates();
PRM_Template *OBJgetBoneTemplates();
PRM_Template *OBJgetLightTemplates();
PRM_Template *OBJgetAmbientTemplates();
PRM_Template *OBJgetBlendTemplates();
PRM_Template *OBJgetHandleTemplates();

// The array of the object type with that operator name, or null.
PRM_Template *OBJgetTemplates(const char *typeName);
