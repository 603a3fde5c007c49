# VESTO_SANITIZE: every target built and linked with AddressSanitizer and UndefinedBehaviorSanitizer,
# an undefined behaviour ending the program like a memory error does.
if(VESTO_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
