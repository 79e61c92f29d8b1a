// placeholder until the material table lands
#pragma once
struct MaterialTable {};
