// Scanline translators: conversion of a line of pixels between any two of
// the data types byte, short, integer and float and any two of the colour
// models rgb, rgba, bgr, abgr and single channel.
#pragma once

class IMG_Stat;

// Converts count pixels from src into dst; the buffers never overlap.
typedef void (*IMG_Translator)(void *dst, const void *src, int count);

// The translator between two layouts, or null. fromType 0 and fromModel 5
// stand for stat's type and model.
IMG_Translator IMGgetTranslator(const IMG_Stat *stat, int fromType,
                                int fromModel, int toType, int toModel);
