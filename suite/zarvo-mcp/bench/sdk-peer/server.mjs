// The handshake benchmark's peer: the smallest MCP server the official SDK makes, on stdio.
import { McpServer } from '@modelcontextprotocol/sdk/server/mcp.js';
import { StdioServerTransport } from '@modelcontextprotocol/sdk/server/stdio.js';

const server = new McpServer({ name: 'peer', version: '1.0.0' });
await server.connect(new StdioServerTransport());
