import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";

// The build lands in ../out, which the native host embeds into its binary at build time.
export default defineConfig({
  plugins: [react()],
  cacheDir: ".vite-cache",
  build: {
    outDir: "../out",
    emptyOutDir: true,
    chunkSizeWarningLimit: 4096,
  },
  server: { port: 3002, strictPort: true },
});
