# Tests of the pixel conversion and the frame overlay. Included from tests/Source/Manager/CMakeLists.txt.
corvanta_add_test(Manager_PixelConversion_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/PixelConversionTest.cpp ${CMAKE_CURRENT_LIST_DIR}/PixelTestSupport.cpp
    LIBS corvanta_pixels)
corvanta_add_test(Manager_ConvertRowRegisterState_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ConvertRowRegisterStateTest.cpp
    LIBS corvanta_pixels)
# Its first case races two first detections: the ThreadSanitizer tree runs it too.
corvanta_add_test(Manager_CpuFlags_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/CpuFlagsTest.cpp LIBS corvanta_pixels
    LABELS tsan)
corvanta_add_test(Manager_CpuFlagsDisabled_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/CpuFlagsDisabledTest.cpp
    LIBS corvanta_pixels ENV CORVANTA_DISABLE_SIMD=1)
corvanta_add_test(Manager_FrameInfoOverlay_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/FrameInfoOverlayTest.cpp
    LIBS corvanta_frame_overlay corvanta_dncommon_wx LABELS gui
    ENV LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/lsan-overlay.supp)
